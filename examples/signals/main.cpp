// basic: the example program. It offers the built-in `version` command.
#include "cliframe/cli/app.hpp"

namespace {

// Set by the build (BASIC_VERSION, BASIC_BUILD); empty when it sets none.
const char version[] = BASIC_VERSION;
const char build[] = BASIC_BUILD;

}  // namespace

int main(int argc, char** argv) {
  cliframe::cli::App app = cliframe::cli::New("basic", version, build, "my basic command");
  app.RunMain(argc, argv);
}
