// Do not depend on directly: the pieces of request targets the request and
// the multiplexer read and write: escaped paths, path cleaning, and
// form-encoded name=value lists.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe::http::internal {

// Escapes a decoded path for a Location header: every byte but letters,
// digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ / becomes %XX, so control
// characters, blanks, '?', '#' and '%' never reach the header raw.
std::string EscapePath(std::string_view path);

// The canonical form of a path: rooted, with "." segments, ".." segments
// and the segment each one cancels, and repeated slashes removed; ".." at
// the root stays at the root. A closing slash is kept (except on "/").
std::string CleanPath(std::string_view path);

// Appends the name=value pairs of a form-encoded text ("a=1&b=x+y") to
// *out in order; a pair without '=' has an empty value, empty pairs are
// skipped. A pair with a malformed escape is skipped too, and the first
// such fault is returned once the rest has been read.
Error ParseQuery(std::string_view text, std::vector<std::pair<std::string, std::string>>* out);

}  // namespace cliframe::http::internal
