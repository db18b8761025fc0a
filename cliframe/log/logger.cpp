#include "cliframe/log/logger.hpp"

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
