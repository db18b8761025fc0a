/*
 * Measures text in characters and joins lists for messages; the counting and the splitting of
 * short options both step through text by FirstCharLength.
 */
#include "cliframe/flags/internal/text.hpp"

#include "cliframe/base/text.hpp"

namespace cliframe::flags::internal {

size_t FirstCharLength(std::string_view text) {
  if (text.empty()) return 0;
  char32_t cp;
  size_t n = DecodeUtf8(text, &cp);
  // At least 1 for a text that is not empty, so loops that advance by this length always end.
  return n == 0 ? 1 : n;
}

size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += FirstCharLength(text.substr(i))) ++count;
  return count;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string JoinList(const std::vector<std::string>& items, std::string_view conjunction) {
  if (items.empty()) return {};
  // The empty list has returned already; end() - 1 would be invalid for it.
  std::vector<std::string> head(items.begin(), items.end() - 1);
  if (head.empty()) return items.back();
  std::string out = Join(head, ", ");
  out += ' ';
  out += conjunction;
  out += ' ';
  out += items.back();
  return out;
}

std::string Ticked(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '\'';
  return out;
}

}  // namespace cliframe::flags::internal
