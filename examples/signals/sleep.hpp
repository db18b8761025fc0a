// sleepCommand: prints "Sleeping..." at an interval until the first SIGINT
// or SIGTERM, which it handles itself.
#pragma once

#include <atomic>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "cliframe/base/duration.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/cli/context.hpp"

struct sleepCommand : cliframe::cli::Command, cliframe::cli::ContextCommander, cliframe::cli::SignalHandler {
  cliframe::Duration Sleep{};  // the pause between two lines

  static cliframe::Declaration declaration() {
    using cliframe::Declare, cliframe::Embed, cliframe::Field;
    return Declare<sleepCommand>(
        Embed<cliframe::cli::Command>(R"(name:"sleep" short-description:"sleeps forever" )"
                                      R"(long-description:"sleeps indefinitely until it receives SIGTERM or SIGINT")"),
        Field("Sleep", &sleepCommand::Sleep, R"(long:"duration" default:"1s" description:"sleep intervals")"));
  }

  // Until done is cancelled: writes "Sleeping..." to standard output, then
  // pauses for the whole of Sleep (cancelling does not cut the pause short;
  // zero or less does not pause). The words are ignored; never fails.
  cliframe::Error ExecuteContext(std::stop_token done, const std::vector<std::string>& args) override;

  // Writes "Custom signal handling" to standard error and cancels, whatever
  // the signal.
  void HandleSignal(int signal, const cliframe::cli::CancelFunc& cancel) override;

 private:
  // Held by the loop over its look at the context and its line, and by the
  // handler over its line and the cancel: the two run on different threads.
  std::mutex lineMutex_;
  // Set while the handler waits for lineMutex_, so that the loop lets it in.
  std::atomic<bool> handlerWaiting_{false};
};
