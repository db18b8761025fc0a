// Do not depend on directly: the texts the profiling endpoints read from
// requests and write into pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cliframe::pprof::internal {

// A signed decimal 64-bit integer with an optional sign ("42", "-5",
// "+1"); none for anything else, blanks and overflow included.
std::optional<int64_t> ParseInt64(std::string_view text);

// A decimal floating-point number with an optional sign and exponent, or
// "inf", "infinity", "nan" in any case; none for anything else and for a
// value beyond the range of double.
std::optional<double> ParseFloat64(std::string_view text);

// An unsigned 64-bit integer whose base follows from its prefix: "0x" or
// "0X" hexadecimal, a leading "0" octal, else decimal; none for anything
// else and for overflow.
std::optional<uint64_t> ParseAddress(std::string_view text);

// text with & < > " ' as character references, for HTML text and
// double- or single-quoted attribute values.
std::string EscapeHTML(std::string_view text);

// text as one segment of a relative URL: every byte but letters, digits
// and - . _ ~ becomes %XX, so that no name can turn the link into another
// path, a query or a scheme.
std::string EscapePathSegment(std::string_view text);

}  // namespace cliframe::pprof::internal
