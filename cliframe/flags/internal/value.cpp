/*
 * Converts option texts into typed field values and field values back into text. parse only reads
 * a text; convert adds the store through the field's operations, and ApplyValue puts the check of
 * the choices before it. ConversionFailure uses the same parse to test a text without touching the
 * field. Failures pass between these helpers as text, where empty means success, and ApplyValue
 * wraps them with MarshalError.
 */
#include "cliframe/flags/internal/value.hpp"

#include <algorithm>
#include <cstdint>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/scalar_text.hpp"
#include "cliframe/base/text.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
namespace {

std::string parseFailure(std::string_view text, std::string_view reason) {
  return "parsing " + Quote(text) + ": " + std::string(reason);
}

// Reads an optionally signed decimal integer of 64 bits; returns the
// failure text, empty on success.
std::string parseInt(std::string_view text, int64_t* out) {
  switch (ParseSignedInteger(text, IntegerBase::kDecimal, out)) {
    case IntegerFault::kNone: return {};
    case IntegerFault::kSyntax: return parseFailure(text, "invalid syntax");
    case IntegerFault::kRange: break;
  }
  return parseFailure(text, "value out of range");
}

// Reads a boolean in the common words, and an empty text as true.
bool parseBool(std::string_view text, bool* out) {
  // An empty text never reaches ParseBool.
  if (!text.empty()) return ParseBool(text, out);
  *out = true;
  return true;
}

// Reads text in the option's syntax without storing it, into *number for
// integers and durations and *flag for booleans; returns the failure text,
// empty on success.
std::string parse(const Option& option, std::string_view text, int64_t* number, bool* flag) {
  // Only the output that belongs to the kind is written, so callers initialize both. Kinds without
  // a case of their own accept every text.
  switch (option.kind) {
    case FieldKind::Bool:
      return parseBool(text, flag) ? std::string() : parseFailure(text, "invalid syntax");
    case FieldKind::Int:
      return parseInt(text, number);
    case FieldKind::Duration: {
      Result<Duration> value = ParseDuration(text);
      if (!value.ok()) return value.error().message();
      *number = value->count();
      return {};
    }
    default:
      return {};
  }
}

// Converts text in the option's syntax and stores it through the field's
// operations; returns the failure text, empty on success.
std::string convert(const Option& option, std::string_view text) {
  const FieldOps& ops = *option.ops;
  int64_t number = 0;
  bool flag = false;
  // Parsing comes before any store, so a malformed text leaves the field as it was.
  if (std::string failure = parse(option, text, &number, &flag); !failure.empty()) return failure;
  switch (option.kind) {
    case FieldKind::Bool:
      ops.setBool(option.field, flag);
      return {};
    case FieldKind::Int:
      // The number was read with 64 bits; setInt returns false when the field cannot hold it.
      return ops.setInt(option.field, number) ? std::string() : parseFailure(text, "value out of range");
    case FieldKind::Duration:
      (void)ops.setInt(option.field, number);  // a duration member holds every count
      return {};
    default:
      ops.setText(option.field, text);
      return {};
  }
}

std::string printable(const std::string& text) { return IsPrintable(text) ? text : Quote(text); }

}  // namespace

Error MarshalError(const Option& option, std::string_view reason) {
  return CommandLineFailure(ErrorKind::Marshal, "invalid argument for flag `" + option.DisplayName() + "' (expected " +
                                                    option.typeName + "): " + std::string(reason));
}

Error ApplyValue(Option& option, std::string_view value) {
  // Choices are compared as text before any conversion, so "01" does not match the choice "1" even
  // for an integer option.
  if (!option.choices.empty() &&
      std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
    return CommandLineFailure(ErrorKind::InvalidChoice, "Invalid value `" + std::string(value) + "' for option `" +
                                                            option.DisplayName() +
                                                            "'. Allowed values are: " + JoinList(option.choices, "or"));
  }
  std::string failure = convert(option, value);
  if (!failure.empty()) return MarshalError(option, failure);
  // Set only after a successful store; a refused value leaves the flag as it was.
  option.hasValue = true;
  return {};
}

std::string ConversionFailure(const Option& option, std::string_view text, int bits) {
  int64_t number = 0;
  bool flag = false;
  if (std::string failure = parse(option, text, &number, &flag); !failure.empty()) return failure;
  // Does the range check that setInt does on a real store. For 8 bits the limit is 128, so -128 to
  // 127 pass and 128 fails. With 64 bits parseInt has already checked the range. For an integer
  // option bits must be at least 1, or the shift is undefined.
  if (option.kind == FieldKind::Int && bits < 64) {
    int64_t limit = int64_t{1} << (bits - 1);
    if (number < -limit || number >= limit) return parseFailure(text, "value out of range");
  }
  return {};
}

// Skips parsing and the choices, so the option must be a boolean with setBool present.
void SetTrue(Option& option) {
  option.ops->setBool(option.field, true);
  option.hasValue = true;
}

// Resets the field alone; hasValue and setOnCommandLine keep their state.
void ResetValue(Option& option) { option.ops->reset(option.field); }

// Declared defaults win over the field. Without them the text shows what the field holds at the
// time of the call, so a call after values are applied shows those values. An option that takes no
// value gives an empty text.
std::string DefaultText(const Option& option) {
  if (!option.defaults.empty()) {
    std::vector<std::string> shown;
    for (const std::string& value : option.defaults) shown.push_back(printable(value));
    return Join(shown, ", ");
  }
  if (!option.TakesValue()) return {};
  std::string value = option.ops->show(option.field);
  return option.kind == FieldKind::String ? printable(value) : value;
}

}  // namespace cliframe::flags::internal
