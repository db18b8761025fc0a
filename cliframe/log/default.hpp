// The process-wide logging set-up: DefaultFactory, DefaultLogger and the
// shortcut functions of namespace log, one per level (Debugf, Infof,
// Warningf or Warnf, Errorf), that write through DefaultLogger.
//
//   log::Infof("signal %s received, stopping...", name);
//   log::With({{"address", endpoint}})->Debugf("starting http pprof endpoint");
//   log::Errorf(err, "failed to serve http pprof endpoint");
//
// When nobody set DefaultFactory, the first log::New builds it
// from LOG_LEVEL, LOG_FORMAT, LOG_FIELDS and LOG_FORCE_FORMAT (in a
// unit-test binary starting from level "panic"). A configuration that
// cannot be built ends the process: its error text on standard error,
// exit status 1.
//
// The factory and the default logger are created once and never
// destroyed, so a thread that logs while the process exits never finds
// them gone. They sit behind one lock that is held only to read or replace
// them (and to build a logger from the factory), so setting them from one
// thread while others log is safe. The shortcut functions take no lock:
// they read the default logger with one atomic load, and a default logger
// that was replaced stays alive, so a record dropped by its level costs a
// load and a level test.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/logger.hpp"

namespace cliframe::log {

// Makes factory the DefaultFactory, replacing any earlier one.
void SetDefaultFactory(LoggerFactory factory);

// A copy of DefaultFactory as it stands (normalised by the loggers built
// from it); nullopt while unset.
std::optional<LoggerFactory> DefaultFactory();

// Makes logger the DefaultLogger, replacing any earlier one.
void SetDefaultLogger(std::shared_ptr<Logger> logger);

// The DefaultLogger, first set to New() when unset. Never null; ends the
// process as New does.
std::shared_ptr<Logger> DefaultLogger();

// A new logger from DefaultFactory (built from the environment when unset)
// with fields on top of the factory's default fields. Ends the process
// when the environment or the factory's settings are unusable.
std::shared_ptr<Logger> New(const Fields& fields = {});

// The same as New: a fresh logger from DefaultFactory, not derived from
// DefaultLogger.
std::shared_ptr<Logger> With(const Fields& fields = {});

namespace internal {

// The default logger as published for the shortcuts; null while unset.
// Constant-initialised: no work before the first use. Written only by the
// set-up functions, under their lock.
inline std::atomic<Logger*> gPublishedLogger{nullptr};

// The DefaultLogger once it is unset: builds it as DefaultLogger does.
Logger* getLoggerSlowly();

// DefaultLogger, for the shortcuts below: one atomic load once it is set.
// Never null; the logger stays alive for the rest of the process. Ends the
// process as New does.
[[gnu::always_inline]] inline Logger* getLogger() {
  if (Logger* logger = gPublishedLogger.load(std::memory_order_acquire)) return logger;
  return getLoggerSlowly();
}

// DefaultFactory and DefaultLogger together; unset when empty.
struct Defaults {
  std::optional<LoggerFactory> factory;
  std::shared_ptr<Logger> logger;
};

// Puts replacement in place of the defaults and returns what was there,
// so that a test can start from unset defaults and restore them after.
Defaults SwapDefaults(Defaults replacement);

}  // namespace internal

// Debugf of DefaultLogger; the position is the caller's.
template <class... Args>
[[gnu::always_inline]] inline void Debugf(const Format& format, const Args&... args) {
  internal::getLogger()->Debugf(format, args...);
}

// Infof of DefaultLogger; the position is the caller's.
template <class... Args>
[[gnu::always_inline]] inline void Infof(const Format& format, const Args&... args) {
  internal::getLogger()->Infof(format, args...);
}

// Warningf of DefaultLogger; the position is the caller's.
template <class... Args>
[[gnu::always_inline]] inline void Warningf(const Format& format, const Args&... args) {
  internal::getLogger()->Warningf(format, args...);
}

// The same as Warningf, under the name many loggers use.
template <class... Args>
[[gnu::always_inline]] inline void Warnf(const Format& format, const Args&... args) {
  internal::getLogger()->Warningf(format, args...);
}

// Errorf of DefaultLogger; the position is the caller's.
template <class... Args>
[[gnu::always_inline]] inline void Errorf(const Error& err, const Format& format, const Args&... args) {
  internal::getLogger()->Errorf(err, format, args...);
}

}  // namespace cliframe::log
