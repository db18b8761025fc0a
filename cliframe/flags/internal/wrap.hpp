// Do not depend on directly: wrapping help texts.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::flags::internal {

// Wraps text to width characters (a width below 10 counts as 10). Each line
// of text is trimmed; while it is longer than width it is broken at the
// last space within its first width characters, or, with no such space,
// after width - 1 characters followed by "-". The pieces of one line are
// joined by a newline and indent; the lines of text by a newline, followed
// by indent when the next line is not empty.
std::string Wrap(std::string_view text, int width, std::string_view indent);

}  // namespace cliframe::flags::internal
