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
  // Filled by the parser. Never destroyed: the signal watcher may still be
  // finishing HandleSignal on it while the process exits.
  static sleepCommand& sleep = *new sleepCommand;
  app.AddCommand(&sleep);
  app.RunMain(argc, argv);
}
