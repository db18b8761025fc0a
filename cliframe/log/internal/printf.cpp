#include "cliframe/log/internal/printf.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "cliframe/structlog/internal/write.hpp"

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
    message = fmt::vsprintf(format.substr(0, missing->begin), args);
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

}  // namespace

std::string Sprintf(std::string_view format, fmt::printf_args args) {
  try {
    return fmt::vsprintf(format, args);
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
  for (const SimpleArg& arg : args) most += arg.kind == SimpleArg::Kind::Text ? arg.text.size() : structlog::internal::kMaxIntegerSize;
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
      p = structlog::internal::PutInteger(p, arg.integer);
    } else if (conversion == 's' && arg.kind == SimpleArg::Kind::Text) {
      p = structlog::internal::PutBytes(p, arg.text);
    } else {
      return false;
    }
  }
  out->resize(std::size_t(p - out->data()));
  return true;
}

}  // namespace cliframe::log::internal
