/*
 * Writes text as a quoted JSON string, decoding one code point at a time so that broken bytes are
 * caught before they reach the output.
 */
#include "cliframe/prof/internal/json_string.hpp"

#include "cliframe/base/text.hpp"

namespace cliframe::prof::internal {

void AppendJsonString(std::string* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(text.substr(i), &cp);
    if (n == 0) {
      // Only one byte is skipped, so decoding can resume at a valid sequence right after it.
      out->append("\\ufffd");
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (cp < 0x20) {
          out->append("\\u00");
          out->push_back(kHex[cp >> 4]);
          out->push_back(kHex[cp & 0xF]);
        } else {
          out->append(text.substr(i, n));
        }
    }
    i += n;
  }
  out->push_back('"');
}

}  // namespace cliframe::prof::internal
