// CommandLineError: the error of the command line, a kind and a message.
//
// Every failure of scanning, of the value sources and of command
// declarations is one of these. Its message is the text users see, alone,
// without the kind and without a prefix.
#pragma once

#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"

namespace cliframe::flags {

// The kinds of command-line errors; the values are their codes.
enum class ErrorKind {
  Unknown,            // 0: not raised by this parser
  ExpectedArgument,   // 1: an option that needs a value got none
  UnknownFlag,        // 2: an option name not in force
  UnknownGroup,       // 3: not raised by this parser
  Marshal,            // 4: a value that cannot be converted
  Help,               // 5: the help option; the message is the help text
  NoArgumentForBool,  // 6: a value attached to an option that takes none
  Required,           // 7: required options without a value
  ShortNameTooLong,   // 8: a declared short name of more than one character
  DuplicatedFlag,     // 9: two options of one command share a name
  InvalidAttributes,  // 10 ("tag"): a malformed or unusable declaration
  CommandRequired,    // 11: no command word where one is needed
  UnknownCommand,     // 12: a word in the command position that is no command
  InvalidChoice,      // 13: a value not among the option's choices
  BooleanDefault,     // 14 ("invalid tag"): a boolean option that declares a default
};

// The printable name of kind ("unknown", "expected argument", ...); empty
// for a value outside the enumeration.
std::string_view KindName(ErrorKind kind);

class CommandLineError : public ErrorBase {
 public:
  CommandLineError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind() const { return kind_; }
  // The text users see, without the kind.
  std::string message() const override { return message_; }

 private:
  ErrorKind kind_;
  std::string message_;
};

// Makes an Error holding a CommandLineError.
inline Error CommandLineFailure(ErrorKind kind, std::string message) {
  return MakeError<CommandLineError>(kind, std::move(message));
}

// True when err holds a CommandLineError of the given kind.
bool IsKind(const Error& err, ErrorKind kind);

}  // namespace cliframe::flags
