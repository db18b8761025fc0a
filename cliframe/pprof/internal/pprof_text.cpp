/*
 * Turns request text into numbers and arbitrary text into forms fit for a page. The parsers yield
 * a value only when the whole text is one in range, and no state is shared between calls.
 */
#include "cliframe/pprof/internal/pprof_text.hpp"

#include <charconv>

#include "cliframe/base/scalar_text.hpp"
#include "cliframe/http/percent_coding.hpp"

namespace cliframe::pprof::internal {

std::optional<int64_t> ParseInt64(std::string_view text) {
  int64_t value = 0;
  if (ParseSignedInteger(text, IntegerBase::kDecimal, &value) != IntegerFault::kNone) return std::nullopt;
  return value;
}

std::optional<double> ParseFloat64(std::string_view text) {
  bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes "-" but not "+", so the plus was dropped above; without this check "+-1"
  // would then pass as -1.
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // "1.5s" parses as 1.5 but stops at the "s", so the end has to be checked too; "1e999" fails
  // through ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint64_t> ParseAddress(std::string_view text) {
  uint64_t value = 0;
  if (ParseUnsignedInteger(text, IntegerBase::kFromPrefix, &value) != IntegerFault::kNone) return std::nullopt;
  return value;
}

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

}  // namespace cliframe::pprof::internal
