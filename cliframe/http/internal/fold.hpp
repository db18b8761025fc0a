// Do not depend on directly: ASCII case-insensitive comparison of header
// names and media types.
#pragma once

#include <string_view>

namespace cliframe::http::internal {

// Whether a and b are equal when ASCII letters are compared without case.
bool EqualFold(std::string_view a, std::string_view b);

// Orders texts as if ASCII letters were lower case; transparent, so maps
// keyed by std::string can be searched with a std::string_view.
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace cliframe::http::internal
