#include "cliframe/log/internal/printf.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/base/text.hpp"

namespace cliframe::log::internal {

namespace {

// One conversion of a printf format: where it starts and ends, its
// conversion letter and how many arguments it takes ("*" widths and
// precisions take one each).
struct Conversion {
  std::size_t begin = 0;
  std::size_t end = 0;
  char letter = 0;
  int arguments = 0;
};

// The conversions of format in order, "%%" left out; nullopt when one of
// them names its argument by position ("%1$d") or is cut off by the end of
// the format.
std::optional<std::vector<Conversion>> conversionsOf(std::string_view format) {
  std::vector<Conversion> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    Conversion c;
    c.begin = i++;
    if (i < format.size() && format[i] == '%') continue;
    auto digits = [&] {
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    };
    std::size_t start = i;
    digits();
    if (i < format.size() && format[i] == '$' && i != start) return std::nullopt;
    i = start;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    if (i < format.size() && format[i] == '*') {
      ++c.arguments;
      ++i;
    } else {
      digits();
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (i < format.size() && format[i] == '*') {
        ++c.arguments;
        ++i;
      } else {
        digits();
      }
    }
    while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
    if (i == format.size()) return std::nullopt;
    c.letter = format[i];
    c.end = i + 1;
    ++c.arguments;
    found.push_back(c);
  }
  return found;
}

// The number of arguments in args.
int countOf(const fmt::printf_args& args) {
  int n = 0;
  while (args.get(n)) ++n;
  return n;
}

// Whether arg is an unsigned integer, which fmt's printf would convert to
// signed for "%d" and "%i" (UINT64_MAX read as -1).
bool isUnsigned(const fmt::basic_format_arg<fmt::printf_context>& arg) {
  return fmt::visit_format_arg(
      [](auto value) {
        using T = decltype(value);
        return std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>;
      },
      arg);
}

// format with "%d" and "%i" of an unsigned argument written "%u", which
// fmt's printf writes unsigned; format itself when there is none (or its
// conversions cannot be told apart: positions, a format cut off).
std::string unsignedAsUnsigned(std::string_view format, const fmt::printf_args& args) {
  std::string out(format);
  std::optional<std::vector<Conversion>> conversions = conversionsOf(format);
  if (!conversions) return out;
  int next = 0;
  for (const Conversion& c : *conversions) {
    next += c.arguments;
    if ((c.letter == 'd' || c.letter == 'i') && isUnsigned(args.get(next - 1))) out[c.end - 1] = 'u';
  }
  return out;
}

// The message for a format with more conversions than args: the part up to
// the first conversion without its argument as fmt writes it, then the rest
// with each such conversion written "%!d(MISSING)" (its own letter) and
// "%%" as "%". Nullopt when the format fails for another reason.
std::optional<std::string> withMissingMarked(std::string_view format, const fmt::printf_args& args) {
  std::optional<std::vector<Conversion>> conversions = conversionsOf(format);
  if (!conversions) return std::nullopt;
  int available = countOf(args);
  int used = 0;
  auto missing = conversions->begin();
  for (; missing != conversions->end(); ++missing) {
    if (used + missing->arguments > available) break;
    used += missing->arguments;
  }
  if (missing == conversions->end()) return std::nullopt;
  std::string message;
  try {
    message = fmt::vsprintf(unsignedAsUnsigned(format.substr(0, missing->begin), args), args);
  } catch (const fmt::format_error&) {
    return std::nullopt;
  }
  std::size_t at = missing->begin;
  for (auto c = missing; c != conversions->end(); ++c) {
    for (std::size_t i = at; i < c->begin; ++i) {
      message += format[i];
      if (format[i] == '%') ++i;  // "%%" between conversions
    }
    message += "%!";
    message += c->letter;
    message += "(MISSING)";
    at = c->end;
  }
  for (std::size_t i = at; i < format.size(); ++i) {
    message += format[i];
    if (format[i] == '%') ++i;
  }
  return message;
}

// Whether format has a conversion that fmt's printf does not know: %v,
// %q, or an argument index in brackets ("%[2]s").
bool hasValueVerbs(std::string_view format) {
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::size_t end = format.find_first_not_of("-+ #0123456789.", i + 1);
    if (end == std::string_view::npos) return false;
    if (format[i + 1] == '%') {
      ++i;
      continue;
    }
    if (format[end] == 'v' || format[end] == 'q' || format[end] == '[') return true;
    i = end;
  }
  return false;
}

// Reads "[n]" at format[*i], moving past it; n is 1-based. -1 when there
// is none, 0 when it is malformed.
int bracketIndex(std::string_view format, std::size_t* i) {
  if (*i >= format.size() || format[*i] != '[') return -1;
  std::size_t close = format.find(']', *i);
  if (close == std::string_view::npos || close == *i + 1) return 0;
  int n = 0;
  for (std::size_t k = *i + 1; k < close; ++k) {
    if (format[k] < '0' || format[k] > '9' || n > 1000) return 0;
    n = n * 10 + (format[k] - '0');
  }
  *i = close + 1;
  return n;
}

// The text of a number, a bool or a character argument as %v writes it:
// integers in decimal, floating point in its shortest form ("2.5"), bools
// as true or false. Nullopt for texts and other values, which fmt's "%s"
// writes.
std::optional<std::string> scalarText(const fmt::basic_format_arg<fmt::printf_context>& arg) {
  return fmt::visit_format_arg(
      [](auto value) -> std::optional<std::string> {
        using T = decltype(value);
        if constexpr (std::is_same_v<T, bool>) {
          return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, char>) {
          return std::string(1, value);
        } else if constexpr (std::is_arithmetic_v<T>) {
          return fmt::format("{}", value);
        } else {
          return std::nullopt;
        }
      },
      arg);
}

// The message for a format with %v, %q or "%[n]" conversions, each
// conversion written on its own through fmt: %v as %s (the value as text),
// %q as the value's text quoted, "%[n]" taking the n-th argument, after
// which the count goes on from n+1. A conversion past the arguments is
// written "%!v(MISSING)", a bad index "%!v(BADINDEX)". Nullopt for a
// format fmt refuses for another reason, or with a "*" width.
std::optional<std::string> withValueVerbs(std::string_view format, const fmt::printf_args& args) {
  const int available = countOf(args);
  std::string message;
  int next = 1;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      message += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      message += '%';
      ++i;
      continue;
    }
    std::size_t at = i + 1;
    int index = bracketIndex(format, &at);
    std::size_t modifiersStart = at;
    at = std::min(format.find_first_not_of("-+ #0123456789.", at), format.size());
    std::string modifiers(format.substr(modifiersStart, at - modifiersStart));  // flags, width, precision
    if (int late = bracketIndex(format, &at); late != -1) index = late;
    if (at >= format.size() || format[at] == '*') return std::nullopt;
    char letter = format[at];
    i = at;
    if (index == -1) index = next;
    next = index + 1;
    if (index == 0 || index > available) {
      message += "%!";
      message += letter;
      message += index == 0 ? "(BADINDEX)" : "(MISSING)";
      continue;
    }
    bool quoted = letter == 'q';
    if (letter == 'v' || quoted) {
      // Text needs none of the flags that only numbers take.
      std::erase_if(modifiers, [](char c) { return c == '+' || c == '#' || c == ' '; });
      letter = 's';
    }
    try {
      // Built in steps: "%" + std::to_string(...) makes GCC 12 at -O3 warn
      // of an overlapping copy that cannot happen.
      std::string position = "%";
      position += std::to_string(index);
      position += '$';
      if (letter != 's') {
        if ((letter == 'd' || letter == 'i') && isUnsigned(args.get(index - 1))) letter = 'u';
        message += fmt::vsprintf(position + modifiers + letter, args);
        continue;
      }
      std::optional<std::string> scalar = scalarText(args.get(index - 1));
      std::string text = scalar ? *std::move(scalar) : fmt::vsprintf(position + "s", args);
      message += quoted ? Quote(text) : fmt::sprintf("%" + modifiers + "s", text);
    } catch (const fmt::format_error&) {
      return std::nullopt;
    }
  }
  return message;
}

}  // namespace

std::string Sprintf(std::string_view format, fmt::printf_args args) {
  try {
    if (hasValueVerbs(format)) {
      if (std::optional<std::string> message = withValueVerbs(format, args)) return *std::move(message);
    }
    return fmt::vsprintf(unsignedAsUnsigned(format, args), args);
  } catch (const fmt::format_error& e) {
    if (std::optional<std::string> marked = withMissingMarked(format, args)) return *std::move(marked);
    std::string message(format);
    message += " %!(";
    message += e.what();
    message += ')';
    return message;
  }
}

bool SprintfSimple(std::string_view format, std::span<const SimpleArg> args, fmt::memory_buffer* out) {
  // Room for the longest message: the format's bytes, every text and, for
  // each integer, the longest one; then written through a pointer and cut
  // to what was used.
  std::size_t most = format.size();
  for (const SimpleArg& arg : args) most += arg.kind == SimpleArg::Kind::Text ? arg.text.size() : kMaxIntegerSize;
  out->resize(most);
  char* p = out->data();
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      *p++ = format[i];
      continue;
    }
    if (++i == format.size()) return false;
    char conversion = format[i];
    if (conversion == '%') {
      *p++ = '%';
      continue;
    }
    if (next == args.size()) return false;
    const SimpleArg& arg = args[next++];
    if (conversion == 'd' && arg.kind == SimpleArg::Kind::Integer) {
      p = PutInteger(p, arg.integer);
    } else if (conversion == 'd' && arg.kind == SimpleArg::Kind::Unsigned) {
      p = PutInteger(p, static_cast<unsigned long long>(arg.integer));
    } else if (conversion == 's' && arg.kind == SimpleArg::Kind::Text) {
      p = PutBytes(p, arg.text);
    } else {
      return false;
    }
  }
  out->resize(std::size_t(p - out->data()));
  return true;
}

}  // namespace cliframe::log::internal
