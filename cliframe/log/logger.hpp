// Logger: the interface every part of the program logs through, and
// `logger`, its one implementation over a structured-logger entry.
//
//   logger->Infof("listening on %s", address);
//   logger->With({{"file", path}})->Debugf("starting CPU pprof");
//   logger->Errorf(err, "failed to serve http pprof endpoint");
//
// The writing operations test the level first (one atomic load) and only
// then format the message with printf-style substitution (fmt::sprintf;
// plain "%d" and "%s" conversions, the common case, are written without
// its printf engine, to the same bytes: log/internal/printf.hpp), so a
// dropped record costs no formatting. Each call records the position of
// its call site, captured by Format, which the source-location hook shows
// at debug level.
#pragma once

#include <fmt/printf.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "cliframe/base/error.hpp"
#include "cliframe/log/duration_format.hpp"
#include "cliframe/log/error_format.hpp"
#include "cliframe/log/errorf.hpp"
#include "cliframe/log/internal/printf.hpp"
#include "cliframe/structlog/entry.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::log {

// Field name to value: text, error, integer, double, bool, null, array or
// nested object (structlog::Value).
using Fields = structlog::Fields;

// A printf-style format text together with the position of the call that
// passed it. Built implicitly from the format argument of a logging call,
// so the position is that call's own.
class Format {
 public:
  template <class S>
    requires std::convertible_to<const S&, std::string_view>
  Format(const S& text, std::source_location location = std::source_location::current())
      : text_(text), location_(location) {}

  std::string_view text() const { return text_; }
  std::source_location location() const { return location_; }

 private:
  std::string_view text_;
  std::source_location location_;
};

class Logger {
 public:
  virtual ~Logger() = default;

  // Writes the formatted message at debug level.
  template <class... Args>
  [[gnu::always_inline]] void Debugf(const Format& format, const Args&... args) const {
    logf(structlog::Level::Debug, nullptr, format, args...);
  }

  // Writes the formatted message at error level on a record that also
  // carries the field "error" holding err; this logger does not keep it.
  template <class... Args>
  [[gnu::always_inline]] void Errorf(const Error& err, const Format& format, const Args&... args) const {
    logf(structlog::Level::Error, &err, format, args...);
  }

  // Writes the formatted message at info level.
  template <class... Args>
  [[gnu::always_inline]] void Infof(const Format& format, const Args&... args) const {
    logf(structlog::Level::Info, nullptr, format, args...);
  }

  // A new logger with this logger's fields and then fields; a given field
  // replaces one of the same name. This logger is not changed.
  virtual std::shared_ptr<Logger> New(const Fields& fields = {}) const = 0;

  // Writes the formatted message at warning level.
  template <class... Args>
  [[gnu::always_inline]] void Warningf(const Format& format, const Args&... args) const {
    logf(structlog::Level::Warning, nullptr, format, args...);
  }

  // The same as Warningf, under the name many loggers use.
  template <class... Args>
  [[gnu::always_inline]] void Warnf(const Format& format, const Args&... args) const {
    logf(structlog::Level::Warning, nullptr, format, args...);
  }

  // The same as New.
  virtual std::shared_ptr<Logger> With(const Fields& fields = {}) const = 0;

  // The core under the operations above: whether records at level are
  // written, and writing one with its message, call site and, for
  // Errorf, the error. Failures are reported on standard error, never
  // returned. Thread-safe.
  virtual bool Enabled(structlog::Level level) const = 0;
  virtual void Write(structlog::Level level, std::string_view message, std::source_location caller,
                     const Error* err) const = 0;

 protected:
  Logger() = default;
  // A logger whose level is one word that outlives it: the operations
  // above test that word inline, so a dropped record costs a load and a
  // compare rather than a call of Enabled.
  explicit Logger(const std::atomic<structlog::Level>* levelWord) : levelWord_(levelWord) {}

 private:
  [[gnu::always_inline]] bool enabled(structlog::Level level) const {
    if (levelWord_ != nullptr) return level <= levelWord_->load(std::memory_order_relaxed);
    return Enabled(level);
  }

  // The level test inline at the call; the formatting out of line.
  template <class... Args>
  [[gnu::always_inline]] void logf(structlog::Level level, const Error* err, const Format& format, const Args&... args) const {
    if (enabled(level)) formatAndWrite(level, err, format, args...);
  }

  template <class... Args>
  [[gnu::noinline]] void formatAndWrite(structlog::Level level, const Error* err, const Format& format,
                                        const Args&... args) const {
    internal::FormatMessage(
        format.text(), [&](std::string_view message) { Write(level, message, format.location(), err); }, args...);
  }

  const std::atomic<structlog::Level>* levelWord_ = nullptr;
};

// The Logger over one structured-logger entry: the entry's logger and
// fields. Deriving copies the fields; writing never changes them, so one
// logger serves many threads at once.
class logger final : public Logger {
 public:
  explicit logger(structlog::Entry entry) : Logger(&entry.logger()->LevelWord()), entry_(std::move(entry)) {}

  std::shared_ptr<Logger> New(const Fields& fields = {}) const override;
  std::shared_ptr<Logger> With(const Fields& fields = {}) const override;
  bool Enabled(structlog::Level level) const override { return entry_.Enabled(level); }
  void Write(structlog::Level level, std::string_view message, std::source_location caller,
             const Error* err) const override;

  const structlog::Entry& entry() const { return entry_; }

 private:
  structlog::Entry entry_;
};

}  // namespace cliframe::log
