// NewErrorf: an error whose message is formatted as the logging calls
// format theirs.
//
//   return NewErrorf("migration %d of %d failed: %v", step, total, err);
//
// The conversions are those of log::Infof (printf's, with %v, %q and
// %[n]s; an unsigned integer stays unsigned; an Error writes its message;
// any type with an fmt::formatter specialisation writes what it writes).
// Read the text back with message(): err.message().
#pragma once

#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/log/internal/printf.hpp"

namespace cliframe {

// A TextError whose message is format with args substituted. Never fails:
// a conversion without its argument is marked in the text
// ("%!d(MISSING)"), as in a log message.
template <class... Args>
Error NewErrorf(std::string_view format, const Args&... args) {
  std::string text;
  log::internal::FormatMessage(format, [&](std::string_view message) { text = message; }, args...);
  return NewError(std::move(text));
}

}  // namespace cliframe
