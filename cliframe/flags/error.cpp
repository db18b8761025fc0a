/*
 * Turns an ErrorKind into its printable text and tests which kind an Error holds, looking through
 * the general Error type to the CommandLineError inside.
 */
#include "cliframe/flags/error.hpp"

namespace cliframe::flags {

std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Unknown:
      return "unknown";
    case ErrorKind::ExpectedArgument:
      return "expected argument";
    case ErrorKind::UnknownFlag:
      return "unknown flag";
    case ErrorKind::UnknownGroup:
      return "unknown group";
    case ErrorKind::Marshal:
      return "marshal";
    case ErrorKind::Help:
      return "help";
    case ErrorKind::NoArgumentForBool:
      return "no argument for bool";
    case ErrorKind::Required:
      return "required";
    case ErrorKind::ShortNameTooLong:
      return "short name too long";
    case ErrorKind::DuplicatedFlag:
      return "duplicated flag";
    case ErrorKind::InvalidAttributes:
      return "tag";
    case ErrorKind::CommandRequired:
      return "command required";
    case ErrorKind::UnknownCommand:
      return "unknown command";
    case ErrorKind::InvalidChoice:
      return "invalid choice";
    case ErrorKind::BooleanDefault:
      return "invalid tag";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; values
  // from outside the enumeration end up here.
  return {};
}

bool IsKind(const Error& err, ErrorKind kind) {
  const auto* e = err.As<CommandLineError>();
  // An error of another type gives null here, so it matches no kind, not even Unknown.
  return e != nullptr && e->kind() == kind;
}

}  // namespace cliframe::flags
