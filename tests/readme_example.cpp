// pinger: a program with one command on the standard base.
#include <condition_variable>
#include <mutex>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/log/default.hpp"

using namespace cliframe;

struct pingCommand : cli::Command, cli::ContextCommander {
  std::string Target;
  int64_t Count = 0;
  Duration Interval{};

  // The bases and the option fields, in declaration order, with their attributes.
  static Declaration declaration() {
    return Declare<pingCommand>(
        Embed<cli::Command>(R"(name:"ping" short-description:"pings a target" )"
                            R"(long-description:"pings a target until Ctrl-C or the count is reached")"),
        Field("Target", &pingCommand::Target,
              R"(long:"target" short:"t" env:"PING_TARGET" default:"localhost" description:"what to ping")"),
        Field("Count", &pingCommand::Count, R"(long:"count" default:"0" description:"pings to send, 0 for no end")"),
        Field("Interval", &pingCommand::Interval, R"(long:"interval" default:"1s" description:"pause between pings")"));
  }

  // Runs until Count pings are sent or the first SIGINT or SIGTERM cancels done.
  Error ExecuteContext(std::stop_token done, const std::vector<std::string>& args) override {
    if (!args.empty()) return NewError("ping takes no arguments");  // printed; exit status 1
    auto logger = log::With({{"target", Target}});
    std::mutex mu;
    std::condition_variable_any wakeUp;
    for (int64_t n = 1; !done.stop_requested(); ++n) {
      logger->Infof("ping %d", n);
      if (n == Count) return {};
      // The pause ends early when done is cancelled.
      std::unique_lock lock(mu);
      wakeUp.wait_for(lock, done, Interval, [] { return false; });
    }
    logger->Debugf("stopped by a signal");
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("pinger", "1.0", "", "pings things");
  static pingCommand ping;  // the parser fills it; it must outlive the App
  app.AddCommand(&ping);
  app.RunMain(argc, argv);
}
