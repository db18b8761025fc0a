// The start-up floor: a plain C++ program that writes the version line of
// `basic version` with one fwrite and exits.
#include <cstdio>

int main() {
  static const char line[] = "basic version  build \n";
  std::fwrite(line, 1, sizeof line - 1, stdout);
}
