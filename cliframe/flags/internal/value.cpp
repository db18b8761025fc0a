#include "cliframe/flags/internal/value.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/text.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
namespace {

std::string parseFailure(std::string_view text, std::string_view reason) {
  return "parsing " + Quote(text) + ": " + std::string(reason);
}

// Reads an optionally signed decimal integer that fits bits; returns the
// failure text, empty on success.
std::string parseInt(std::string_view text, int bits, int64_t* out) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return parseFailure(text, "invalid syntax");
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return parseFailure(text, "invalid syntax");
    uint64_t d = uint64_t(c - '0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + d;
  }
  uint64_t limit = (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  if (overflow || magnitude > limit) return parseFailure(text, "value out of range");
  *out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return {};
}

bool parseBool(std::string_view text, bool* out) {
  static constexpr std::string_view kTrue[] = {"", "1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) {
    *out = true;
    return true;
  }
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) {
    *out = false;
    return true;
  }
  return false;
}

void storeInt(const Option& option, int64_t value) {
  switch (option.bits) {
    case 8:
      *static_cast<int8_t*>(option.field) = int8_t(value);
      break;
    case 16:
      *static_cast<int16_t*>(option.field) = int16_t(value);
      break;
    case 32:
      *static_cast<int32_t*>(option.field) = int32_t(value);
      break;
    default:
      *static_cast<int64_t*>(option.field) = value;
      break;
  }
}

int64_t loadInt(const Option& option) {
  switch (option.bits) {
    case 8:
      return *static_cast<const int8_t*>(option.field);
    case 16:
      return *static_cast<const int16_t*>(option.field);
    case 32:
      return *static_cast<const int32_t*>(option.field);
    default:
      return *static_cast<const int64_t*>(option.field);
  }
}

// Converts text into the option's field; returns the failure text, empty
// on success.
std::string convert(const Option& option, std::string_view text) {
  switch (option.kind) {
    case FieldKind::Bool: {
      bool value = false;
      if (!parseBool(text, &value)) return parseFailure(text, "invalid syntax");
      *static_cast<bool*>(option.field) = value;
      return {};
    }
    case FieldKind::Int: {
      int64_t value = 0;
      std::string failure = parseInt(text, option.bits, &value);
      if (failure.empty()) storeInt(option, value);
      return failure;
    }
    case FieldKind::Duration: {
      Result<Duration> value = ParseDuration(text);
      if (!value.ok()) return value.error().message();
      *static_cast<Duration*>(option.field) = *value;
      return {};
    }
    default:
      *static_cast<std::string*>(option.field) = std::string(text);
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
  if (!option.choices.empty() &&
      std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
    return CommandLineFailure(ErrorKind::InvalidChoice, "Invalid value `" + std::string(value) + "' for option `" +
                                                            option.DisplayName() +
                                                            "'. Allowed values are: " + JoinList(option.choices, "or"));
  }
  std::string failure = convert(option, value);
  if (!failure.empty()) return MarshalError(option, failure);
  option.hasValue = true;
  return {};
}

void SetTrue(Option& option) {
  *static_cast<bool*>(option.field) = true;
  option.hasValue = true;
}

void ResetValue(Option& option) {
  switch (option.kind) {
    case FieldKind::Bool:
      *static_cast<bool*>(option.field) = false;
      break;
    case FieldKind::Int:
      storeInt(option, 0);
      break;
    case FieldKind::Duration:
      *static_cast<Duration*>(option.field) = Duration(0);
      break;
    default:
      static_cast<std::string*>(option.field)->clear();
      break;
  }
}

std::string DefaultText(const Option& option) {
  if (!option.defaults.empty()) {
    std::vector<std::string> shown;
    for (const std::string& value : option.defaults) shown.push_back(printable(value));
    return Join(shown, ", ");
  }
  if (!option.TakesValue()) return {};
  switch (option.kind) {
    case FieldKind::Int: {
      int64_t value = loadInt(option);
      return value == 0 ? std::string() : std::to_string(value);
    }
    case FieldKind::Duration: {
      Duration value = *static_cast<const Duration*>(option.field);
      return value == Duration(0) ? std::string() : FormatDuration(value);
    }
    default:
      return printable(*static_cast<const std::string*>(option.field));
  }
}

}  // namespace cliframe::flags::internal
