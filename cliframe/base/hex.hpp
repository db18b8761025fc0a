// Hexadecimal digits both ways: the one table every encoder writes them
// from, and the value of a digit read back.
#pragma once

#include <string>

namespace cliframe {

// Which letters stand for the digits ten to fifteen.
enum class HexLetters { kLower, kUpper };

// The hexadecimal digit of the low four bits of value.
constexpr char HexDigit(unsigned value, HexLetters letters = HexLetters::kLower) {
  return (letters == HexLetters::kLower ? "0123456789abcdef" : "0123456789ABCDEF")[value & 15];
}

// Appends byte as two hexadecimal digits, the high one first.
inline void AppendHexByte(std::string* out, unsigned char byte, HexLetters letters = HexLetters::kLower) {
  out->push_back(HexDigit(byte >> 4, letters));
  out->push_back(HexDigit(byte, letters));
}

// The value of a hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace cliframe
