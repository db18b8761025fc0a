// greeter: a command of its own on an installed cliframe.
#include <cstdio>

#include "cliframe/cli/app.hpp"

using namespace cliframe;

struct greetCommand : cli::PlainCommand {
  std::string Name;
  int64_t Times = 0;

  static Declaration declaration() {
    // Each Field ties a member to its option, so the 0 that Times starts with differs from the
    // declared default of 1.
    return Declare<greetCommand>(
        Embed<cli::PlainCommand>(R"(name:"greet" short-description:"says hello" long-description:"says hello")"),
        Field("Name", &greetCommand::Name, R"(long:"name" env:"GREET_NAME" default:"world" description:"who")"),
        Field("Times", &greetCommand::Times, R"(long:"times" default:"1" description:"how often")"));
  }

  Error Execute(const std::vector<std::string>&) override {
    // Zero and negative counts become an error here; the loop alone would print nothing and report
    // success.
    if (Times < 1) return NewError("nothing to do");
    for (int64_t i = 0; i < Times; ++i) std::printf("hello %s\n", Name.c_str());
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("greeter", "1.0", "test", "greets");
  // AddCommand takes a pointer, so the command has to stay alive while app uses it.
  static greetCommand greet;
  app.AddCommand(&greet);
  app.RunMain(argc, argv);
}
