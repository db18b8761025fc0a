// basic: the example program. It offers the built-in `version` command and
// `sleep`, which prints until SIGINT or SIGTERM stops it.
#include "cliframe/cli/app.hpp"
#include "examples/signals/sleep.hpp"

namespace {

// Set by the build (BASIC_VERSION, BASIC_BUILD); empty when it sets none.
const char version[] = BASIC_VERSION;
const char build[] = BASIC_BUILD;

}  // namespace

int main(int argc, char** argv) {
  cliframe::cli::App app = cliframe::cli::New("basic", version, build, "my basic command");
  static sleepCommand sleep;  // filled by the parser; lives as long as the App
  app.AddCommand(&sleep);
  app.RunMain(argc, argv);
}
