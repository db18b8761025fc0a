// Do not depend on directly: the JSON encoder of the JSON line format.
//
// Objects are written with their members in ascending byte order of the
// names (an Object is kept in that order), compact, without blanks. Texts
// escape what JSON requires and also "<", ">", "&", U+2028 and U+2029;
// invalid UTF-8 becomes U+FFFD. Doubles take the ECMAScript form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::structlog::internal {

// The most bytes the JSON string of a text of size bytes takes: six for
// each byte ("\u0000") and the quotes.
constexpr std::size_t MaxJsonStringSize(std::size_t size) { return 6 * size + 2; }

// Writes text as a JSON string, quotes included, at p, which has room for
// MaxJsonStringSize(text.size()) bytes; returns the end of what it wrote.
char* WriteJsonString(char* p, std::string_view text);

// Appends text as a JSON string, quotes included.
void AppendJsonString(std::string* out, std::string_view text);

// Appends the JSON text of value; an error value is written as its
// message. Fails with "json: unsupported value: NaN" (or +Inf, -Inf) for a
// double that JSON cannot hold, anywhere inside value; *out is then
// unspecified.
Error AppendJsonValue(std::string* out, const Value& value);

}  // namespace cliframe::structlog::internal
