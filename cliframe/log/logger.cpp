#include "cliframe/log/logger.hpp"

#include <algorithm>
#include <utility>

namespace cliframe::log {

namespace internal {

std::string Sprintf(std::string_view format, fmt::printf_args args) {
  try {
    return fmt::vsprintf(format, args);
  } catch (const fmt::format_error& e) {
    std::string message(format);
    message += " %!(";
    message += e.what();
    message += ')';
    return message;
  }
}

namespace {

constexpr std::size_t kLongestInteger = 20;  // "-9223372036854775808"

// Writes value in decimal at p, which has room for kLongestInteger bytes.
// A small loop rather than std::to_chars, whose speed needs more code than
// a logging call should bring into the cache for one number.
char* putInteger(char* p, long long value) {
  unsigned long long magnitude = value < 0 ? 0 - static_cast<unsigned long long>(value) : value;
  char digits[kLongestInteger];
  char* first = digits + kLongestInteger;
  do {
    *--first = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *p++ = '-';
  for (; first != digits + kLongestInteger; ++first) *p++ = *first;
  return p;
}

}  // namespace

bool SprintfSimple(std::string_view format, std::span<const SimpleArg> args, fmt::memory_buffer* out) {
  // Room for the longest message: the format's bytes, every text and, for
  // each integer, the longest one; then written through a pointer and cut
  // to what was used.
  std::size_t most = format.size();
  for (const SimpleArg& arg : args) most += arg.kind == SimpleArg::Kind::Text ? arg.text.size() : kLongestInteger;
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
      p = putInteger(p, arg.integer);
    } else if (conversion == 's' && arg.kind == SimpleArg::Kind::Text) {
      p = std::copy(arg.text.begin(), arg.text.end(), p);
    } else {
      return false;
    }
  }
  out->resize(std::size_t(p - out->data()));
  return true;
}

}  // namespace internal

std::shared_ptr<Logger> logger::New(const Fields& fields) const {
  if (fields.empty()) return std::make_shared<logger>(entry_);
  return std::make_shared<logger>(entry_.WithFields(fields));
}

std::shared_ptr<Logger> logger::With(const Fields& fields) const { return New(fields); }

void logger::Write(structlog::Level level, std::string_view message, std::source_location caller,
                   const Error* err) const {
  if (err == nullptr) {
    entry_.Log(level, message, caller);
    return;
  }
  // A missing error is shown as null, like any absent value.
  structlog::RecordFields extra;
  if (*err) {
    extra.emplace_back("error", *err);
  } else {
    extra.emplace_back("error", nullptr);
  }
  entry_.Log(level, message, caller, std::move(extra));
}

}  // namespace cliframe::log
