/*
 * Derives loggers from one entry and writes records through it; an error travels as an extra field
 * of its single record, so entry_ keeps its own fields.
 */
#include "cliframe/log/logger.hpp"

#include <utility>

namespace cliframe::log {

std::shared_ptr<Logger> logger::New(const Fields& fields) const {
  // Without fields the entry is copied as it stands, still into a separate logger.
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
  // An empty error is the null value (structlog::Value).
  structlog::RecordFields extra;
  extra.emplace_back("error", *err);
  entry_.Log(level, message, caller, std::move(extra));
}

}  // namespace cliframe::log
