#include "cliframe/log/default.hpp"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cliframe/base/output.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/log/internal/test_binary.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::log {

namespace {

// The defaults under a lock; the default logger is also published in
// internal::gPublishedLogger for the shortcuts, which read it with one
// atomic load. A logger once published is kept alive for good (in kept),
// so a reader that loaded the pointer just before a swap still logs into a
// live logger; the set-up functions replace it a handful of times in a
// process's life.
struct State {
  runtime::Mutex mu;  // also orders the publishing
  internal::Defaults defaults CLIFRAME_GUARDED_BY(mu);
  std::vector<std::shared_ptr<Logger>> kept CLIFRAME_GUARDED_BY(mu);

  // Makes logger the default logger.
  void publishLocked(std::shared_ptr<Logger> logger) CLIFRAME_REQUIRES(mu) {
    if (logger) kept.push_back(logger);
    defaults.logger = std::move(logger);
    internal::gPublishedLogger.store(defaults.logger.get(), std::memory_order_release);
  }
};

State& state() {
  static State* process = new State;
  return *process;
}

[[noreturn]] void fatal(const Error& err) {
  StandardError()(err.message() + "\n");
  std::exit(1);
}

// log::New with the lock held; fails where the caller must
// stop the process.
Result<std::shared_ptr<Logger>> newLocked(State& s, const Fields& fields) CLIFRAME_REQUIRES(s.mu) {
  std::optional<LoggerFactory>& factory = s.defaults.factory;
  if (!factory) {
    factory.emplace();
    if (internal::IsTestBinary()) factory->Level = "panic";
    if (Error err = envconfig::Process("log", &*factory)) return err;
  }
  return factory->New(fields);
}

}  // namespace

void SetDefaultFactory(LoggerFactory factory) {
  State& s = state();
  runtime::LockGuard lock(s.mu);
  s.defaults.factory = std::move(factory);
}

std::optional<LoggerFactory> DefaultFactory() {
  State& s = state();
  runtime::LockGuard lock(s.mu);
  return s.defaults.factory;
}

void SetDefaultLogger(std::shared_ptr<Logger> logger) {
  State& s = state();
  runtime::LockGuard lock(s.mu);
  s.publishLocked(std::move(logger));
}

std::shared_ptr<Logger> DefaultLogger() {
  State& s = state();
  Error err;
  {
    runtime::LockGuard lock(s.mu);
    if (!s.defaults.logger) {
      Result<std::shared_ptr<Logger>> made = newLocked(s, {});
      if (!made.ok()) err = made.error();
      else s.publishLocked(*std::move(made));
    }
    if (!err) return s.defaults.logger;
  }
  fatal(err);
}

std::shared_ptr<Logger> New(const Fields& fields) {
  State& s = state();
  Result<std::shared_ptr<Logger>> logger = [&] {
    runtime::LockGuard lock(s.mu);
    return newLocked(s, fields);
  }();
  if (!logger.ok()) fatal(logger.error());
  return *std::move(logger);
}

std::shared_ptr<Logger> With(const Fields& fields) { return New(fields); }

namespace internal {

Logger* getLoggerSlowly() {
  return DefaultLogger().get();  // kept alive by the state from now on
}

Defaults SwapDefaults(Defaults replacement) {
  State& s = state();
  runtime::LockGuard lock(s.mu);
  Defaults was = std::move(s.defaults);
  s.defaults.factory = std::move(replacement.factory);
  s.publishLocked(std::move(replacement.logger));
  return was;
}

}  // namespace internal

}  // namespace cliframe::log
