// Command: the standard base of a command. Embedding it makes a record a
// command (it leads to PlainCommand), gives it the log options and the
// profiler options as the help groups "Log Options" and "Profiler Options",
// and an Init that applies both before the command runs.
//
//   struct sleepCommand : cli::Command, cli::ContextCommander {
//     Duration Sleep{};
//     static Declaration declaration() {
//       return Declare<sleepCommand>(
//           Embed<cli::Command>(R"(name:"sleep" short-description:"sleeps forever")"),
//           Field("Sleep", &sleepCommand::Sleep, R"(long:"duration" default:"1s")"));
//     }
//     Error ExecuteContext(std::stop_token done, const std::vector<std::string>& args) override;
//   };
#pragma once

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/cli/log_options.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/cli/profiler_options.hpp"

namespace cliframe::cli {

struct Command : PlainCommand, LogOptions, ProfilerOptions, Initializer {
  // Configures logging from the log options, then profiling from the
  // profiler options. Returns the first failure (the profiler's: a listen
  // error, a CPU profile file that cannot be created, ...); logging then
  // stays configured. Changes none of the options.
  Error Init(App& app) override;

  static Declaration declaration(internal::FrameworkDeclaration<Command> = {}) {
    return Declare<Command>(Embed<PlainCommand>(), Embed<LogOptions>(R"(group:"Log Options")"),
                            Embed<ProfilerOptions>(R"(group:"Profiler Options")"));
  }
};

}  // namespace cliframe::cli
