#include "cliframe/base/scalar_text.hpp"

#include <limits>

#include "cliframe/base/hex.hpp"

namespace cliframe {
namespace {

// Reads the digits of text, after the prefix that base may take from it,
// as a magnitude of at most limit. Every character is read even past an
// overflow, so that a bad one still reads as a syntax fault.
IntegerFault readMagnitude(std::string_view text, IntegerBase base, uint64_t limit, uint64_t* out) {
  unsigned radix = 10;
  if (base == IntegerBase::kFromPrefix && text.size() > 1 && text[0] == '0') {
    bool hex = text[1] == 'x' || text[1] == 'X';
    radix = hex ? 16 : 8;
    text.remove_prefix(hex ? 2 : 1);
  }
  if (text.empty()) return IntegerFault::kSyntax;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    int value = HexDigitValue(c);
    if (value < 0 || unsigned(value) >= radix) return IntegerFault::kSyntax;
    auto digit = uint64_t(value);
    if (digit > limit || magnitude > (limit - digit) / radix) overflow = true;
    if (!overflow) magnitude = magnitude * radix + digit;
  }
  if (overflow) return IntegerFault::kRange;
  *out = magnitude;
  return IntegerFault::kNone;
}

}  // namespace

bool ParseBool(std::string_view text, bool* out) {
  for (std::string_view word : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == word) return *out = true, true;
  }
  for (std::string_view word : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == word) return *out = false, true;
  }
  return false;
}

IntegerFault ParseSignedInteger(std::string_view text, IntegerBase base, int64_t* out) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The magnitude may reach 2^63 for a negative value.
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  IntegerFault fault = readMagnitude(text, base, limit, &magnitude);
  if (fault != IntegerFault::kNone) return fault;
  // Negated in unsigned arithmetic: -2^63 has no positive twin.
  *out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return IntegerFault::kNone;
}

IntegerFault ParseUnsignedInteger(std::string_view text, IntegerBase base, uint64_t* out) {
  return readMagnitude(text, base, std::numeric_limits<uint64_t>::max(), out);
}

}  // namespace cliframe
