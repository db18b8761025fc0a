/*
 * Turns bytes into %XX escapes and back, byte by byte and with no notion of characters, so a
 * two-byte UTF-8 letter becomes two escapes. Decoding with plusIsSpace off undoes the encoding
 * unless kept contains '%'.
 */
#include "cliframe/http/percent_coding.hpp"

#include "cliframe/base/hex.hpp"

namespace cliframe::http {

std::string PercentEncode(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alphanumeric || kept.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      AppendHexByte(&out, c, HexLetters::kUpper);
    }
  }
  return out;
}

bool PercentDecode(std::string_view text, bool plusIsSpace, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside text: for "%2", i is 0 and the size 2, so 0 + 2 >= 2 refuses
      // it before text[2] is read.
      if (i + 2 >= text.size()) return false;
      int high = HexDigitValue(text[i + 1]);
      int low = HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      *out += char(high * 16 + low);
      // Together with the loop's ++i this passes the whole escape, so its result is not decoded
      // again: "%252F" gives "%2F".
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      *out += ' ';
    } else {
      *out += c;
    }
  }
  return true;
}

}  // namespace cliframe::http
