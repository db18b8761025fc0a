// Do not depend on directly: the JSON encoder of the JSON line format.
//
// Objects are written with their members in ascending byte order of the
// names (an Object is kept in that order), compact, without blanks. Texts
// are HTML-safe JSON strings (cliframe/base/json_string.hpp). Doubles take
// the ECMAScript form.
#pragma once

#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::structlog::internal {

// Appends the JSON text of value; an error value is written as its
// message. Fails with "json: unsupported value: NaN" (or +Inf, -Inf) for a
// double that JSON cannot hold, anywhere inside value; *out is then
// unspecified.
Error AppendJsonValue(std::string* out, const Value& value);

}  // namespace cliframe::structlog::internal
