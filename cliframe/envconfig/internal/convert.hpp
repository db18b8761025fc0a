// Do not depend on directly: the loader's conversions of variable texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace cliframe::envconfig::internal {

// Reads "1", "t", "T", "TRUE", "true", "True" as true and "0", "f", "F",
// "FALSE", "false", "False" as false; false for any other text.
bool ParseBool(std::string_view text, bool* out);

// Reads an optionally signed integer whose base follows from its prefix:
// "0x" or "0X" hexadecimal, a leading "0" octal, decimal otherwise. Returns
// false for any other text and for values outside a signed integer of the
// given width (8, 16, 32 or 64 bits).
bool ParseInt(std::string_view text, int bits, int64_t* out);

// Reads an optionally signed decimal floating-point number, "inf" or "nan"
// (any case), rounded once to the given width (32 or 64 bits). Returns
// false for any other text and for magnitudes beyond the width's largest
// finite value; a magnitude too small for the width reads as zero.
bool ParseFloat(std::string_view text, int bits, double* out);

}  // namespace cliframe::envconfig::internal
