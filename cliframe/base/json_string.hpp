// JSON strings: the one encoder the JSON log lines and the execution trace
// write their texts with. Any bytes give a string every JSON reader takes:
// invalid UTF-8 becomes U+FFFD, one for each byte that starts no valid
// sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cliframe {

// Which characters a JSON string escapes besides '"', '\' and the control
// characters, which it always escapes.
enum class JsonEscaping {
  // Nothing more; of the control characters \n, \r and \t take their short
  // forms, the others \u00XX.
  kMinimal,
  // Also "<", ">", "&", U+2028 and U+2029 as \u escapes, so that the text
  // can stand inside HTML and JavaScript; \b and \f take their short forms
  // too.
  kHtmlSafe,
};

// The most bytes the JSON string of a text of size bytes takes: six for
// each byte ("\u0000") and the quotes.
constexpr std::size_t MaxJsonStringSize(std::size_t size) { return 6 * size + 2; }

// Writes text as a JSON string, quotes included, at p, which has room for
// MaxJsonStringSize(text.size()) bytes; returns the end of what it wrote.
char* WriteJsonString(char* p, std::string_view text, JsonEscaping escaping);

// Appends text as a JSON string, quotes included.
void AppendJsonString(std::string* out, std::string_view text, JsonEscaping escaping);

}  // namespace cliframe
