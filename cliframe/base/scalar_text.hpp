// Booleans and integers read from text: the one reader the command line,
// the environment and the profiling endpoints share, each naming the
// syntax it takes.
#pragma once

#include <cstdint>
#include <string_view>

namespace cliframe {

// Reads "1", "t", "T", "TRUE", "true", "True" as true and "0", "f", "F",
// "FALSE", "false", "False" as false. Returns false, leaving *out as it
// was, for any other text.
bool ParseBool(std::string_view text, bool* out);

// How the text of an integer gives its base.
enum class IntegerBase {
  kDecimal,     // decimal digits only; leading zeros change nothing
  kFromPrefix,  // "0x" or "0X" hexadecimal, a leading "0" octal, else decimal
};

// Why a text is no integer.
enum class IntegerFault {
  kNone,
  kSyntax,  // no digits, or a character that is no digit of the base
  kRange,   // well formed, but beyond the type
};

// Reads an optionally signed ('+' or '-', before any prefix) 64-bit integer
// into *out. A text that is not well formed fails with kSyntax even where
// its digits also overflow; a well-formed one beyond the type with kRange.
// *out is left as it was on failure.
IntegerFault ParseSignedInteger(std::string_view text, IntegerBase base, int64_t* out);

// Reads an unsigned 64-bit integer, which takes no sign, into *out; fails
// as ParseSignedInteger does.
IntegerFault ParseUnsignedInteger(std::string_view text, IntegerBase base, uint64_t* out);

}  // namespace cliframe
