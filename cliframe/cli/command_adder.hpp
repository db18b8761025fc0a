// Registration: turns a command value into an entry of the command line.
//
// AddCommand checks that the value is a usable command, reads the name and
// descriptions from the attributes of the embedded field through which the
// record reaches PlainCommand, adds the entry to the parser below the
// adder's place, runs the setup functions on it and returns an adder for
// sub-commands. Every failure is a programming error of the application and
// is raised as RegistrationError, the parser's refusals included; nothing is
// registered when the checks or the parser refuse the value. The mistakes
// the compiler can see (an Execute that overrides nothing, a record without
// a declaration of its own) do not compile.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "cliframe/base/attributes.hpp"
#include "cliframe/base/declaration.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/cli/internal/command_checks.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/flags/command.hpp"

namespace cliframe::cli {

// A failure raised while a command is registered; what() is its text. It
// is the std::invalid_argument that every run-time misuse of a declaring
// call raises (base/error.hpp).
class RegistrationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
  // text is every fault found, joined by "; "; program and record name the
  // program and the command record.
  RegistrationError(const std::string& text, std::string program, std::string record)
      : std::invalid_argument(text), program_(std::move(program)), record_(std::move(record)) {}

  // The line that ends the process when nobody catches the error: "<program>:
  // cannot register command `<record>': <text>", with a hint on how to mend
  // the faults whose texts do not say it.
  std::string Line() const;

 private:
  std::string program_;
  std::string record_;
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
      CheckCommandType<R>();
      return DeclarationOf<R>();
    } else {
      throw RegistrationError("expected struct or struct ptr: " + KindName<R>());
    }
  }
}

// The attribute names registration reads on the descriptor field.
inline constexpr std::string_view kCommandAttributeNames[] = {"name", "short-description", "long-description"};

// The command attributes of a record's descriptor field.
struct Descriptor {
  std::string name;
  std::string shortDescription;
  std::string longDescription;
};

// Reads the descriptor of record, the declaration of the record type
// `type`, after checking the whole declaration: that it and the records it
// holds are declared by their own types; that no attribute name is unknown
// to every reader (registration, the parser, the environment loader), which
// would leave a misspelt attribute ignored; that a field leads to
// PlainCommand; that the command has a name. Raises one RegistrationError
// naming program and the record with every fault found, the parser's
// refusals of object's options included when object is set.
Descriptor readDescriptor(const Declaration& record, const std::type_info& type, RecordRef object,
                          const std::string& program);

// Whether the member leads to PlainCommand through embedding.
bool isPlainCommandField(const Member& member);

// The first member of the record that leads to PlainCommand: the descriptor
// field. Raises "PlainCommand not found" when there is none.
const Member& getPlainCommandField(const Declaration& record);

// The record behind a command value, for reading its options; empty when
// the value is no pointer to a record the parser could fill.
template <class T>
RecordRef recordOf(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_pointer_v<V>) {
    using U = std::remove_pointer_t<V>;
    if constexpr (IsRecord<U> && !std::is_const_v<U> && !std::is_volatile_v<U>) {
      if (value != nullptr) return RefOf(value);
    }
  }
  return {};
}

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
    std::string program = programName();
    const Declaration& record = [&]() -> const Declaration& {
      try {
        return internal::getStructType<T>();
      } catch (const RegistrationError& noRecord) {
        throw RegistrationError(noRecord.what(), program, "");
      }
    }();
    using R = typename internal::StripPointers<std::remove_cvref_t<T>>::type;
    internal::Descriptor descriptor = internal::readDescriptor(record, typeid(R), internal::recordOf(value), program);
    Result<flags::Command*> added = [&]() -> Result<flags::Command*> {
      try {
        return internalCommandAdder_->AddCommand(std::move(descriptor.name), std::move(descriptor.shortDescription),
                                                 std::move(descriptor.longDescription), std::forward<T>(value));
      } catch (const std::invalid_argument& refused) {
        throw RegistrationError(refused.what(), program, record.name);
      }
    }();
    if (!added.ok()) throw RegistrationError(added.error().message(), program, record.name);
    flags::Command* entry = *added;
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<V> && std::is_base_of_v<Executor, std::remove_pointer_t<V>>) {
      (*executors_)[entry] = static_cast<Executor*>(value);
    }
    (std::forward<Setup>(setups)(*entry), ...);
    return CommandAdder(entry, executors_);
  }

 private:
  // The name of the program: that of the root of the command tree.
  std::string programName() const;

  flags::Command* internalCommandAdder_;
  internal::ExecutorTable* executors_;
};

}  // namespace cliframe::cli
