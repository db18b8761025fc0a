// The CLI11 peer of `basic`: the same command line (see cli11_basic_app.hpp),
// `version` printing the same line, `sleep` printing "Sleeping..." at the
// interval of --duration until it is killed.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/peers/cli11_basic_app.hpp"

namespace {

// "1s", "300ms", "2m": a whole number and one unit; 1 s for anything else.
std::chrono::nanoseconds parseInterval(const std::string& text) {
  size_t unit = text.find_first_not_of("0123456789");
  if (unit == 0 || unit == std::string::npos) return std::chrono::seconds(1);
  long long n = std::stoll(text.substr(0, unit));
  std::string u = text.substr(unit);
  if (u == "ns") return std::chrono::nanoseconds(n);
  if (u == "us") return std::chrono::microseconds(n);
  if (u == "ms") return std::chrono::milliseconds(n);
  if (u == "m") return std::chrono::minutes(n);
  if (u == "h") return std::chrono::hours(n);
  return std::chrono::seconds(n);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("my basic command", "basic");
  peers::BasicOptions options;
  peers::BasicCommands commands = peers::DeclareBasic(app, options);
  CLI11_PARSE(app, argc, argv);
  if (commands.version->parsed()) {
    static const char line[] = "basic version  build \n";
    std::fwrite(line, 1, sizeof line - 1, stdout);
    return 0;
  }
  for (auto interval = parseInterval(options.duration);;) {
    std::fputs("Sleeping...\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(interval);
  }
}
