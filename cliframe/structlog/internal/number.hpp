// Do not depend on directly: the decimal forms of doubles in log lines.
#pragma once

#include <string>

namespace cliframe::structlog::internal {

// Appends v as the text layouts write it: the shortest digits that read
// back as v, in exponent form ("1e+06", "1.5e-07", at least two exponent
// digits) when the decimal exponent is below -4 or at least 6, in plain
// decimal form otherwise; "NaN", "+Inf" and "-Inf" for the special values.
void AppendTextNumber(std::string* out, double v);

// Appends finite v as ECMAScript writes numbers: the shortest digits that
// read back as v, in plain decimal form when 1e-6 <= |v| < 1e21 or v is
// zero (negative zero reads "0"), otherwise in exponent form with a sign
// and no leading zeros ("1e+21", "1.5e-7").
void AppendJsonNumber(std::string* out, double v);

}  // namespace cliframe::structlog::internal
