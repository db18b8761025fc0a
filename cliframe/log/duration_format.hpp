// Lets fmt, and so every logging call, write a cliframe::Duration as
// FormatDuration does: log::Infof("waited %s", Duration(1500ms)) writes
// "waited 1.5s", and so do %v and fmt::format("{}", ...).
#pragma once

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cliframe/base/duration.hpp"

// For fmt::format: the text form ("1h30m0s", "300ms"), to which the width
// and alignment of a text apply. Never fails.
template <>
struct fmt::formatter<cliframe::Duration> : fmt::formatter<std::string_view> {
  template <class FormatContext>
  auto format(cliframe::Duration d, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(cliframe::FormatDuration(d), ctx);
  }
};

// For fmt::sprintf and the logging calls: the text form, whatever the
// conversion's letter, width or precision. Never fails.
template <>
struct fmt::printf_formatter<cliframe::Duration> {
  template <class ParseContext>
  constexpr auto parse(ParseContext& ctx) {
    return ctx.begin();
  }
  template <class FormatContext>
  auto format(cliframe::Duration d, FormatContext& ctx) const {
    std::string text = cliframe::FormatDuration(d);
    return std::copy(text.begin(), text.end(), ctx.out());
  }
};
