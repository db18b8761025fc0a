/*
 * Tests header names and values byte by byte, and turns text into plain ASCII for messages.
 */
#include "cliframe/http/internal/field_syntax.hpp"

#include <algorithm>
#include <cstdio>

namespace cliframe::http::internal {
namespace {

bool isTokenByte(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Takes an unsigned byte: as a negative char, 0x80 and above would count as controls.
bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

}  // namespace

bool IsFieldName(std::string_view name) {
  // all_of holds for an empty range, so emptiness needs its own test.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return isTokenByte(static_cast<unsigned char>(c)); });
}

bool IsFieldValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

std::string Printable(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // A backslash becomes \x5c, so that literal text cannot pass for an escape.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += ch;
    } else {
      // Four characters and the NUL: a line feed gives \x0a.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace cliframe::http::internal
