// Registration: turns a command value into an entry of the command line.
//
// AddCommand checks that the value is a usable command, reads the name and
// descriptions from the attributes of the embedded field through which the
// record reaches PlainCommand, adds the entry to the parser below the
// adder's place, runs the setup functions on it and returns an adder for
// sub-commands. Every failure is a programming error of the application and
// is raised as RegistrationError, the parser's refusals included; nothing is
// registered when the checks or the parser refuse the value.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "cliframe/base/attributes.hpp"
#include "cliframe/base/declaration.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/flags/command.hpp"

namespace cliframe::cli {

// A failure raised while a command is registered; what() is its text. It
// is the std::invalid_argument that every run-time misuse of a declaring
// call raises (base/error.hpp).
class RegistrationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace internal {

// The command objects behind the parser's entries, so that the run cycle can
// reach the Executor of the entry the parser selected.
using ExecutorTable = std::unordered_map<const flags::Command*, Executor*>;

template <class T>
struct StripPointers {
  using type = T;
};
template <class T>
struct StripPointers<T*> : StripPointers<std::remove_cv_t<T>> {};

// The record type of a command value of type T, following pointers to any
// depth. Raises "expected struct or struct ptr: got nil" for nullptr and
// "expected struct or struct ptr: <kind>" when no record is reached.
template <class T>
const Declaration& getStructType() {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_null_pointer_v<V>) {
    throw RegistrationError("expected struct or struct ptr: got nil");
  } else {
    using R = typename StripPointers<V>::type;
    if constexpr (IsRecord<R>) {
      return DeclarationOf<R>();
    } else {
      throw RegistrationError("expected struct or struct ptr: " + KindName<R>());
    }
  }
}

// The attribute names registration reads on the descriptor field.
inline constexpr std::string_view kCommandAttributeNames[] = {"name", "short-description", "long-description"};

// Raises RegistrationError for the first attribute name, in the record or
// the records it holds, that no reader of declarations knows (registration,
// the parser, the environment loader), naming the field, the record and the
// nearest known name: a misspelt attribute would otherwise be ignored.
void checkAttributeNames(const Declaration& record);

// Whether the member leads to PlainCommand through embedding.
bool isPlainCommandField(const Member& member);

// The first member of the record that leads to PlainCommand: the descriptor
// field. Raises "PlainCommand not found" when there is none.
const Member& getPlainCommandField(const Declaration& record);

}  // namespace internal

// The handle through which commands are added at one place of the command
// tree: the root of an App's parser, or an already registered command.
// (One class plays both the adder interface and its implementation, since a
// member template cannot be virtual.)
class CommandAdder {
 public:
  CommandAdder(flags::Command* place, internal::ExecutorTable* executors)
      : internalCommandAdder_(place), executors_(executors) {}

  // Registers value below this place and returns the adder of the new
  // command. value should be a pointer to a command record that outlives the
  // App; setups are called in order with the new parser entry, after it
  // exists. Raises RegistrationError on any failure; see the header comment.
  template <class T, class... Setup>
  CommandAdder AddCommand(T&& value, Setup&&... setups) const {
    const Declaration& record = internal::getStructType<T>();
    internal::checkAttributeNames(record);
    Attributes attributes(internal::getPlainCommandField(record).attributes);
    Result<flags::Command*> added = [&]() -> Result<flags::Command*> {
      try {
        return internalCommandAdder_->AddCommand(attributes.Get("name"), attributes.Get("short-description"),
                                                 attributes.Get("long-description"), std::forward<T>(value));
      } catch (const std::invalid_argument& refused) {
        throw RegistrationError(refused.what());
      }
    }();
    if (!added.ok()) throw RegistrationError(added.error().message());
    flags::Command* entry = *added;
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<V> && std::is_base_of_v<Executor, std::remove_pointer_t<V>>) {
      (*executors_)[entry] = static_cast<Executor*>(value);
    }
    (std::forward<Setup>(setups)(*entry), ...);
    return CommandAdder(entry, executors_);
  }

 private:
  flags::Command* internalCommandAdder_;
  internal::ExecutorTable* executors_;
};

}  // namespace cliframe::cli
