// Percent-coding, the "%2F" escapes of URLs, both ways: the one encoder the
// server's redirects and the profiling pages' links write with, and the
// decoder of request paths and forms.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::http {

// Escapes every byte of text as %XX, with upper-case hexadecimal digits,
// except ASCII letters, digits and the characters in kept, which stay as
// they are. Never fails.
std::string PercentEncode(std::string_view text, std::string_view kept);

// Decodes %XX escapes (either case of hex digit) and, when plusIsSpace,
// '+' as a blank. Returns false, leaving *out unspecified, for a '%' that
// two hex digits do not follow.
bool PercentDecode(std::string_view text, bool plusIsSpace, std::string* out);

}  // namespace cliframe::http
