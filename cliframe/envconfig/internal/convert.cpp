#include "cliframe/envconfig/internal/convert.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace cliframe::envconfig::internal {
namespace {

// Whether a decimal number that lies outside a float type's range lies
// below it (toward zero) rather than above: the power of ten of its first
// significant digit, exponent included, is negative. Read from the text,
// since no wider type holds every such number.
bool belowRange(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int64_t power = 0;  // of the first significant digit
  bool significant = false;
  int64_t integerDigits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++integerDigits) {
    if (!significant && text[i] != '0') significant = true, power = -integerDigits;
  }
  if (significant) power += integerDigits - 1;
  if (i < text.size() && text[i] == '.') {
    for (int64_t place = -1; ++i < text.size() && text[i] >= '0' && text[i] <= '9'; --place) {
      if (!significant && text[i] != '0') significant = true, power = place;
    }
  }
  if (!significant) return true;
  int64_t exponent = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Held at 10^15, beyond the length of any text: past it the exponent
    // decides alone, whatever the digits.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000'000'000);
    }
  }
  return power + (negative ? -exponent : exponent) < 0;
}

// Parses text as a float of type F, rounded once. An underflow reads as a
// zero of the text's sign; an overflow fails.
template <class F>
bool parseAs(std::string_view text, double* out) {
  F value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return false;
  if (ec == std::errc()) {
    *out = value;
    return true;
  }
  if (ec != std::errc::result_out_of_range || !belowRange(text)) return false;
  *out = text.starts_with('-') ? -0.0 : 0.0;
  return true;
}

}  // namespace

bool ParseFloat(std::string_view text, int bits, double* out) {
  // from_chars also takes "nan(...)", which is no number here.
  if (text.find('(') != std::string_view::npos) return false;
  // from_chars takes no '+'; a second sign after it stays an error.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return bits == 32 ? parseAs<float>(text, out) : parseAs<double>(text, out);
}

}  // namespace cliframe::envconfig::internal
