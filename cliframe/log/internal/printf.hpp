// Do not depend on directly: the printf-style formatting of the logging
// calls, with a fast path for the common plain "%d" and "%s" conversions.
#pragma once

#include <fmt/printf.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace cliframe::log::internal {

// The message of format and args: fmt::sprintf, with three more
// conversions: %v writes any value as text (as %s does), %q its text in
// double quotes with backslash escapes, and "%[n]s" (any letter) the n-th
// argument, counting from 1, the next conversion taking the one after it.
// A conversion without its argument is written "%!d(MISSING)" (with its
// own letter), an index of 0 or none "%!d(BADINDEX)", the rest as fmt
// writes it; for a format that fmt refuses otherwise, the format text
// followed by " %!(" and fmt's complaint ")".
std::string Sprintf(std::string_view format, fmt::printf_args args);

// An argument of the common kinds, which SprintfSimple writes itself: a
// signed integer or a text. Built by SimpleArg::Of.
struct SimpleArg {
  enum class Kind : std::uint8_t { Integer, Text, Other };

  // The integer types fmt writes for "%d" as they are, without conversion.
  template <class T>
  static constexpr bool kIsInteger = std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> &&
                                     !std::is_same_v<T, wchar_t> && sizeof(T) <= sizeof(long long);
  // The texts fmt writes for "%s" as they are: C strings up to their
  // first NUL, std::string and std::string_view whole.
  template <class T>
  static constexpr bool kIsText = std::is_same_v<std::decay_t<T>, const char*> ||
                                  std::is_same_v<std::decay_t<T>, char*> || std::is_same_v<T, std::string> ||
                                  std::is_same_v<T, std::string_view>;
  // Whether a T can be a SimpleArg.
  template <class T>
  static constexpr bool kTakes = kIsInteger<T> || kIsText<T>;

  // arg as a SimpleArg: an Integer or a Text, or Other for a null C
  // string, which SprintfSimple then declines. Never fails.
  template <class T>
    requires kTakes<T>
  static SimpleArg Of(const T& arg) {
    if constexpr (kIsInteger<T>) {
      return {Kind::Integer, static_cast<long long>(arg), {}};
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      return {Kind::Text, 0, arg};
    } else {
      // fmt writes "(null)" for a null C string; that is left to it.
      const char* text = arg;
      if (text == nullptr) return {Kind::Other, 0, {}};
      return {Kind::Text, 0, text};
    }
  }

  Kind kind;
  long long integer;      // the value of an Integer
  std::string_view text;  // the bytes of a Text
};

// The message of format and args in *out, exactly as Sprintf writes it,
// when the only conversions in format are "%%", "%d" of an integer and
// "%s" of a text, the common case, done without fmt's printf engine.
// Returns false for any other format, leaving *out unspecified.
bool SprintfSimple(std::string_view format, std::span<const SimpleArg> args, fmt::memory_buffer* out);

}  // namespace cliframe::log::internal
