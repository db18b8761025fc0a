/*
 * Parses numbers and escapes text for output, sharing no state between calls. The three parsers
 * return a value only when from_chars consumes the text to its last character; empty, malformed or
 * out-of-range input gives nullopt, so a caller never sees a partial result.
 */
#include "cliframe/cli/internal/pprof_text.hpp"

#include <charconv>
#include <cctype>
#include <cmath>

#include "cliframe/http/percent_coding.hpp"

namespace cliframe::cli::internal {

std::optional<int64_t> ParseInt64(std::string_view text) {
  bool plus = !text.empty() && text.front() == '+';
  // The '+' is dropped by hand: +5 gives 5, while +-5 is refused by the check below.
  if (plus) text.remove_prefix(1);
  // from_chars takes a '-' but no '+', and never a second sign.
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat64(std::string_view text) {
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  double value = 0;
  // The general format takes 1.5 and 1e3 but no hexadecimal prefix: 0x10 stops after the 0 and
  // fails the end check. The words inf and nan are accepted.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The prefix picks the base: 0x1F gives 31, 017 gives 15 and 17 stays 17. A lone 0 is too short
// for a prefix and is read as decimal; 08 is refused, as 8 is no octal digit.
std::optional<uint64_t> ParseAddress(std::string_view text) {
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  // from_chars would take a sign ('-') for a signed type only; still, no
  // sign, blank or second prefix may pass.
  if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Works in one pass over the input, so an ampersand written as part of a replacement is not
// escaped again.
std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EscapePathSegment(std::string_view text) { return http::PercentEncode(text, "-._~"); }

}  // namespace cliframe::cli::internal
