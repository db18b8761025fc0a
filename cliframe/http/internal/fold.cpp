/*
 * Lowers only A to Z, byte by byte, so equality and ordering agree without copying the text or
 * consulting the locale.
 */
#include "cliframe/http/internal/fold.hpp"

#include <algorithm>

namespace cliframe::http::internal {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  // Sizes first: this std::equal would read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

bool CaseLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Unsigned, so bytes above 127 sort after ASCII even where char is signed.
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

}  // namespace cliframe::http::internal
