// Do not depend on directly: the printf-style formatting of the logging
// calls, with a fast path for the common plain "%d" and "%s" conversions.
#pragma once

#include <fmt/format.h>
#include <fmt/printf.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/log/duration_format.hpp"
#include "cliframe/log/error_format.hpp"

namespace cliframe::log::internal {

// The message of format and args: fmt::sprintf, with three more
// conversions: %v writes any value as text (as %s does), %q its text in
// double quotes with backslash escapes, and "%[n]s" (any letter) the n-th
// argument, counting from 1, the next conversion taking the one after it.
// An unsigned integer is written unsigned by "%d" and "%i" too.
// A conversion without its argument is written "%!d(MISSING)" (with its
// own letter), an index of 0 or none "%!d(BADINDEX)", the rest as fmt
// writes it; for a format that fmt refuses otherwise, the format text
// followed by " %!(" and fmt's complaint ")".
std::string Sprintf(std::string_view format, fmt::printf_args args);

// An argument of the common kinds, which SprintfSimple writes itself: an
// integer or a text. Built by SimpleArg::Of.
struct SimpleArg {
  enum class Kind : std::uint8_t { Integer, Unsigned, Text, Other };

  // The integer types "%d" writes as they are, without conversion.
  template <class T>
  static constexpr bool kIsInteger = std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char> &&
                                     !std::is_same_v<T, wchar_t> && sizeof(T) <= sizeof(long long);
  template <class T>
  static constexpr bool kIsUnsigned = std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
                                      !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
                                      !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
                                      !std::is_same_v<T, char32_t> && sizeof(T) <= sizeof(long long);
  // The texts fmt writes for "%s" as they are: C strings up to their
  // first NUL, std::string and std::string_view whole.
  template <class T>
  static constexpr bool kIsText = std::is_same_v<std::decay_t<T>, const char*> ||
                                  std::is_same_v<std::decay_t<T>, char*> || std::is_same_v<T, std::string> ||
                                  std::is_same_v<T, std::string_view>;
  // Whether a T can be a SimpleArg.
  template <class T>
  static constexpr bool kTakes = kIsInteger<T> || kIsUnsigned<T> || kIsText<T>;

  // arg as a SimpleArg: an Integer, an Unsigned or a Text, or Other for a
  // null C string, which SprintfSimple then declines. Never fails.
  template <class T>
    requires kTakes<T>
  static SimpleArg Of(const T& arg) {
    if constexpr (kIsInteger<T>) {
      return {Kind::Integer, static_cast<long long>(arg), {}};
    } else if constexpr (kIsUnsigned<T>) {
      return {Kind::Unsigned, static_cast<long long>(arg), {}};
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
  long long integer;      // the value of an Integer; the bits of an Unsigned
  std::string_view text;  // the bytes of a Text
};

// The message of format and args in *out, exactly as Sprintf writes it,
// when the only conversions in format are "%%", "%d" of an integer
// (signed or not) and "%s" of a text, the common case, done without fmt's
// printf engine.
// Returns false for any other format, leaving *out unspecified.
bool SprintfSimple(std::string_view format, std::span<const SimpleArg> args, fmt::memory_buffer* out);

// Whether fmt's printf writes a T by itself: numbers, characters, texts,
// pointers, enumerations, and types with a printf_formatter of their own
// (such as Duration).
template <class T>
constexpr bool kPrintfWrites = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
                               std::is_null_pointer_v<T> || std::is_array_v<T> ||
                               std::is_convertible_v<const T&, std::string_view> ||
                               std::is_constructible_v<fmt::printf_formatter<T>>;

template <class T>
struct IsChronoDuration : std::false_type {};
template <class Rep, class Period>
struct IsChronoDuration<std::chrono::duration<Rep, Period>> : std::true_type {};

// arg as the printf engine is given it: itself when printf writes it; any
// other std::chrono duration as a Duration, in whole nanoseconds; else its
// text: an Error's message ("<nil>" when empty), or what the type's
// fmt::formatter writes. A type with none of these does not compile.
template <class T>
decltype(auto) PrintfArg(const T& arg) {
  if constexpr (kPrintfWrites<T>) {
    return (arg);
  } else if constexpr (IsChronoDuration<T>::value) {
    return std::chrono::duration_cast<Duration>(arg);
  } else if constexpr (fmt::is_formattable<T>::value) {
    return fmt::format("{}", arg);
  } else {
    static_assert(fmt::is_formattable<T>::value,
                  "a logged value needs a text form: give its type an fmt::formatter specialisation (or pass its "
                  "text)");
    return (arg);
  }
}

// Hands sink (a function of std::string_view) the message of format and
// args, the logging calls' formatting: the format text itself when there
// is no argument and no "%", the fast path of SprintfSimple for plain "%d"
// and "%s", Sprintf for the rest.
template <class Sink, class... Args>
void FormatMessage(std::string_view format, Sink&& sink, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    if (format.find('%') == std::string_view::npos) {
      sink(format);
      return;
    }
  }
  if constexpr ((SimpleArg::kTakes<Args> && ...)) {
    const std::array<SimpleArg, sizeof...(Args)> simpleArgs = {SimpleArg::Of(args)...};
    fmt::memory_buffer simple;
    if (SprintfSimple(format, simpleArgs, &simple)) {
      sink(std::string_view(simple.data(), simple.size()));
      return;
    }
  }
  sink(std::string_view(Sprintf(format, fmt::make_printf_args(PrintfArg(args)...))));
}

}  // namespace cliframe::log::internal
