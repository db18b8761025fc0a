// Double-quoted text with backslash escapes, as attribute values and quoted
// command-line values are written, and the text helpers around them.
#pragma once

#include <string>
#include <string_view>

namespace cliframe {

// Decodes a complete double-quoted text (quotes included) with the escapes
// \a \b \f \n \r \t \v \\ \" \xHH \OOO \uHHHH \UHHHHHHHH. Returns false,
// leaving *out unspecified, for a missing quote, a bad escape, a raw
// newline or a code point that is not a Unicode scalar value.
bool Unquote(std::string_view quoted, std::string* out);

// Writes text between double quotes, escaping quotes, backslashes,
// control characters and invalid UTF-8, so that Unquote reads it back.
std::string Quote(std::string_view text);

// True when every character of text is printable: no control characters
// and no invalid UTF-8.
bool IsPrintable(std::string_view text);

// Appends the UTF-8 encoding of the code point cp to out.
void AppendUtf8(std::string* out, char32_t cp);

// Decodes the UTF-8 sequence at the start of s into *cp and returns its
// length; returns 0 for an invalid or truncated sequence.
size_t DecodeUtf8(std::string_view s, char32_t* cp);

// The Levenshtein distance between a and b, counted in characters; a byte
// that starts no UTF-8 sequence counts as a character of its own.
size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace cliframe
