// logdemo: a program whose command has options with choices, for the
// completion tests through the shells. `run` embeds the log options.
#include "cliframe/cli/app.hpp"
#include "cliframe/cli/log_options.hpp"

using namespace cliframe;

namespace {

struct runCommand : cli::PlainCommand, cli::LogOptions {
  static Declaration declaration() {
    return Declare<runCommand>(
        Embed<cli::PlainCommand>(R"(name:"run" short-description:"does nothing with the log options")"),
        Embed<cli::LogOptions>(R"(group:"Log Options")"));
  }
};

}  // namespace

int main(int argc, char** argv) {
  cli::App app = cli::New("logdemo", "", "", "a program with choices to complete");
  static runCommand run;
  app.AddCommand(&run);
  app.RunMain(argc, argv);
}
