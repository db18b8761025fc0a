// Do not depend on directly: the mistakes in a command record that the
// compiler can see, refused where the record is registered.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/cli/plain_command.hpp"

namespace cliframe::cli::internal {

// The framework's command base whose declaration() has type F; void for
// any other declaration().
template <class F>
struct FrameworkOwner {
  using type = void;
};
template <class B>
struct FrameworkOwner<Declaration (*)(FrameworkDeclaration<B>)> {
  using type = B;
};

// Whether the command record R takes its declaration() from cli::Command or
// cli::PlainCommand rather than declaring its own.
template <class R>
constexpr bool inheritsFrameworkDeclaration() {
  if constexpr (requires { &R::declaration; }) {
    using Owner = typename FrameworkOwner<decltype(&R::declaration)>::type;
    return !std::is_void_v<Owner> && !std::is_same_v<Owner, R>;
  } else {
    // Ambiguous: several bases offer one, and R hides none of them.
    return std::is_base_of_v<PlainCommand, R>;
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
  static_assert(!inheritsFrameworkDeclaration<R>(),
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
