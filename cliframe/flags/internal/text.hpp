// Do not depend on directly: measuring and joining texts for messages and
// help. A character is a UTF-8 sequence; a byte that starts none counts as
// one character of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cliframe::flags::internal {

// The byte length of the first character of text; 0 for an empty text.
size_t FirstCharLength(std::string_view text);

// The number of characters of text.
size_t CharCount(std::string_view text);

// The items joined by separator.
std::string Join(const std::vector<std::string>& items, std::string_view separator);

// "a", "a or b", "a, b or c" (with conjunction "or"): all items but the
// last joined by ", ", then a blank, the conjunction, a blank and the last.
std::string JoinList(const std::vector<std::string>& items, std::string_view conjunction);

// text between a grave accent and an apostrophe, as messages quote names:
// `text'.
std::string Ticked(std::string_view text);

}  // namespace cliframe::flags::internal
