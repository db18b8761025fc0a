// Do not depend on directly: the loader's reading of floating-point texts;
// booleans and integers it reads with cliframe/base/scalar_text.hpp.
#pragma once

#include <string_view>

namespace cliframe::envconfig::internal {

// Reads an optionally signed decimal floating-point number, "inf" or "nan"
// (any case), rounded once to the given width (32 or 64 bits). Returns
// false for any other text and for magnitudes beyond the width's largest
// finite value; a magnitude too small for the width reads as zero.
bool ParseFloat(std::string_view text, int bits, double* out);

}  // namespace cliframe::envconfig::internal
