// PlainCommand: the marker that makes a record a command.
//
// A record becomes a command by embedding PlainCommand, directly or through
// another embedded record that embeds it. The command's name and
// descriptions are the attributes of the embedded field through which the
// marker is reached:
//
//   struct greetCommand : cli::PlainCommand {
//     std::string Name;
//     static Declaration declaration() {
//       return Declare<greetCommand>(
//           Embed<cli::PlainCommand>(R"(name:"greet" short-description:"says hello")"),
//           Field("Name", &greetCommand::Name, R"(long:"name" default:"world")"));
//     }
//     Error Execute(const std::vector<std::string>& args) override;
//   };
#pragma once

#include "cliframe/base/declaration.hpp"
#include "cliframe/cli/contracts.hpp"

namespace cliframe::cli {

namespace internal {
// Do not use directly: the type of the defaulted parameter that marks the
// declaration() of the framework's command base B, so that a record whose
// declaration() is B's, having none of its own, is told at compile time
// (cli/internal/command_checks.hpp).
template <class B>
struct FrameworkDeclaration {};
}  // namespace internal

// Executor is a virtual base so that a record reaching the marker through
// two embedded records still has one Execute.
struct PlainCommand : virtual Executor {
  // Does nothing and succeeds; commands declare their own to do something.
  Error Execute(const std::vector<std::string>& args) override;

  static Declaration declaration(internal::FrameworkDeclaration<PlainCommand> = {}) {
    return Declare<PlainCommand>();
  }
};

}  // namespace cliframe::cli
