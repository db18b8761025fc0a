// Do not depend on directly: the mistakes in a command record that the
// compiler can see, refused where the record is registered.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/cli/plain_command.hpp"

namespace cliframe::cli::internal {

// Whether R takes its declaration() from Base rather than declaring its own.
template <class R, class Base>
constexpr bool inheritsDeclarationOf() {
  if constexpr (std::is_same_v<R, Base> || !std::is_base_of_v<Base, R>) {
    return false;
  } else if constexpr (requires { &R::declaration; }) {
    return &R::declaration == &Base::declaration;
  } else {
    return true;  // ambiguous: several bases offer one, and R hides none of them
  }
}

// Whether R names a member Execute (one function, not an overload set).
template <class R>
concept NamesExecute = requires { &R::Execute; };

// Whether one Execute that R sees is the override of Executor's.
template <class R>
concept OverridesExecute = requires { static_cast<Error (R::*)(const std::vector<std::string>&)>(&R::Execute); };

// Fails the compilation of AddCommand for a command record R with a
// mistake that would otherwise make a command that silently does nothing
// or reads the wrong fields.
template <class R>
constexpr void CheckCommandType() {
  static_assert(!inheritsDeclarationOf<R, PlainCommand>() && !inheritsDeclarationOf<R, Command>(),
                "a command record needs a declaration of its own, or it is read as its base: add "
                "`static Declaration declaration()` to it, listing its bases and fields");
  static_assert(!NamesExecute<R> || OverridesExecute<R>,
                "this Execute does not override cli::Executor's and would never run: declare it "
                "`Error Execute(const std::vector<std::string>& args) override`");
  static_assert(!requires { &R::ExecuteContext; } || std::is_base_of_v<ContextCommander, R>,
                "ExecuteContext would never run: derive the command from cli::ContextCommander too");
  static_assert(!requires { &R::HandleSignal; } || std::is_base_of_v<SignalHandler, R>,
                "HandleSignal would never run: derive the command from cli::SignalHandler too");
}

}  // namespace cliframe::cli::internal
