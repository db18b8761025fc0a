// Lets fmt, and so every logging call, write a cliframe::Error as its
// message: log::Infof("gave up: %v", err) and fmt::format("{}", err) write
// err.message(), and an empty error reads "<nil>", as a null field does.
#pragma once

#include <fmt/format.h>

#include <string_view>

#include "cliframe/base/error.hpp"

// The message as a text, to which the width and alignment of a text apply.
// Never fails.
template <>
struct fmt::formatter<cliframe::Error> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(const cliframe::Error& err, FormatContext& ctx) const {
    if (!err) return fmt::formatter<std::string_view>::format("<nil>", ctx);
    return fmt::formatter<std::string_view>::format(err.message(), ctx);
  }
};
