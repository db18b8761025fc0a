// context_probe: a program with one context command, `wait`, that has no
// signal handling of its own, for the end-to-end tests of the framework's.
// It prints "waiting", waits until its context is cancelled, then prints
// "cancelled".
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "cliframe/base/output.hpp"
#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

struct waitCommand : cli::Command, cli::ContextCommander {
  bool Raise = false;

  static Declaration declaration() {
    return Declare<waitCommand>(
        Embed<cli::Command>(R"(name:"wait" short-description:"waits for its context")"),
        Field("Raise", &waitCommand::Raise, R"(long:"raise" description:"send itself SIGTERM first")"));
  }

  Error ExecuteContext(std::stop_token done, const std::vector<std::string>&) override {
    if (Raise) kill(getpid(), SIGTERM);
    StandardOutput()("waiting\n");
    std::mutex mu;
    std::condition_variable_any cancelled;
    std::unique_lock lock(mu);
    cancelled.wait(lock, done, [] { return false; });
    StandardOutput()("cancelled\n");
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("context_probe", "", "", "waits for signals");
  static waitCommand command;
  app.AddCommand(&command);
  app.RunMain(argc, argv);
}
