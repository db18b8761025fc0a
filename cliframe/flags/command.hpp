// Command: the parser's entry for one command (the root or a registered
// command), with its descriptions, its options and its sub-commands.
//
//   Parser parser("basic");
//   Result<Command*> sleep = parser.Root().AddCommand("sleep", "sleeps forever", "", &sleepRecord);
//
// Entries are created by Parser (the root) and by AddCommand (the rest) and
// live as long as their Parser. They are not thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/base/result.hpp"
#include "cliframe/flags/option.hpp"

namespace cliframe::flags {

class Command;
class Parser;

namespace internal {
// Do not use directly: the part of Command::AddCommand that does not depend
// on the record's type; also the entry for records whose declaration is
// built at run time. Raises std::invalid_argument for a null record.
Result<Command*> AddRecordCommand(Command& parent, std::string name, std::string shortDescription,
                                  std::string longDescription, RecordRef record);
}  // namespace internal

// The error that Command::AddCommand would return for the options that
// record declares, without adding anything: a CommandLineError with every
// fault found; no error when they read well.
Error CheckOptions(RecordRef record);

class Command {
 public:
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The word that selects the command; for the root, the program name.
  const std::string& Name() const { return name_; }
  // Shown in the list of commands.
  const std::string& ShortDescription() const { return shortDescription_; }
  // Shown in the command's own help.
  const std::string& LongDescription() const { return longDescription_; }
  void SetLongDescription(std::string text) { longDescription_ = std::move(text); }
  // The record given at registration; empty for the root.
  RecordRef Record() const { return record_; }

  // Adds a sub-command whose options are the fields of *data. data must be
  // a pointer to a record type U (IsRecord<U>); the parser keeps it and
  // writes the option values into it, so it must outlive the parser.
  // Anything else (a record by value, a pointer to a pointer, a non-record)
  // raises std::invalid_argument("provided data is not a pointer to struct");
  // a null pointer or a pointer to const raises std::invalid_argument too.
  // On a declaration error returns the CommandLineError (of kind
  // ShortNameTooLong, BooleanDefault, DuplicatedFlag or InvalidAttributes)
  // and adds nothing; otherwise appends the entry and returns it.
  template <class T>
  Result<Command*> AddCommand(std::string name, std::string shortDescription, std::string longDescription,
                                        T&& data);

  // The command this one was added to; null for the root.
  Command* Parent() const { return parent_; }
  // The sub-commands in registration order.
  const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }
  // The sub-commands sorted by name (byte order), equal names in
  // registration order.
  std::vector<const Command*> SortedCommands() const;
  // The sub-command that the word name selects, the last one registered
  // under it; null when there is none.
  Command* FindCommand(std::string_view name) const;

  // The command's main group: its own options, with its declared groups
  // and (from the first parse on) the help group as sub-groups.
  const Group& Options() const { return main_; }
  // This command's option with that long name or short name; null when none.
  Option* FindLong(std::string_view name) const;
  Option* FindShort(std::string_view name) const;
  // Whether the command has options outside its help group.
  bool HasOwnOptions() const { return ownOptions_; }
  // Calls fn for each option of this command (help group included), in
  // the order help shows them.
  void ForEachOption(const std::function<void(Option&)>& fn) const;

 private:
  friend class Parser;
  friend Result<Command*> internal::AddRecordCommand(Command&, std::string, std::string, std::string, RecordRef);

  Command(std::string name, std::string shortDescription, std::string longDescription, RecordRef record,
          Command* parent);

  // Gives the command the built-in help group unless it has it already.
  void addHelpGroup();
  // Adds the options of group and its sub-groups to the name indexes.
  void index(const Group& group);

  std::string name_;
  std::string shortDescription_;
  std::string longDescription_;
  RecordRef record_;
  Command* parent_;
  Group main_;
  bool ownOptions_ = false;
  bool hasHelpGroup_ = false;
  std::vector<std::unique_ptr<Command>> commands_;
  // Keys are views of names owned by the options and commands above.
  std::unordered_map<std::string_view, Option*> longNames_;
  std::unordered_map<std::string_view, Option*> shortNames_;
  std::unordered_map<std::string_view, Command*> commandNames_;
};

template <class T>
Result<Command*> Command::AddCommand(std::string name, std::string shortDescription, std::string longDescription,
                                     T&& data) {
  using P = std::remove_cvref_t<T>;
  using U = std::remove_pointer_t<P>;
  if constexpr (std::is_pointer_v<P> && IsRecord<std::remove_cv_t<U>>) {
    if constexpr (std::is_const_v<U> || std::is_volatile_v<U>) {
      throw std::invalid_argument("provided data points to a const struct, whose options cannot be written");
    } else {
      if (data == nullptr) throw std::invalid_argument("provided data is a null pointer to struct " + TypeName<U>());
      return internal::AddRecordCommand(*this, std::move(name), std::move(shortDescription), std::move(longDescription),
                                        RefOf(static_cast<U*>(data)));
    }
  } else {
    throw std::invalid_argument("provided data is not a pointer to struct");
  }
}

}  // namespace cliframe::flags
