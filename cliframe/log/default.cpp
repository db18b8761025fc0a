#include "cliframe/log/default.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "cliframe/base/output.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/log/internal/test_binary.hpp"

namespace cliframe::log {

namespace {

struct State {
  std::mutex mu;  // guards defaults
  internal::Defaults defaults;
};

State& state() {
  static State* process = new State;
  return *process;
}

[[noreturn]] void fatal(const Error& err) {
  StandardError()(err.message() + "\n");
  std::exit(1);
}

// The package-level New with the lock held; fails where the caller must
// stop the process.
Result<std::shared_ptr<Logger>> newLocked(internal::Defaults& defaults, const Fields& fields) {
  std::optional<LoggerFactory>& factory = defaults.factory;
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
  std::lock_guard lock(s.mu);
  s.defaults.factory = std::move(factory);
}

std::optional<LoggerFactory> DefaultFactory() {
  State& s = state();
  std::lock_guard lock(s.mu);
  return s.defaults.factory;
}

void SetDefaultLogger(std::shared_ptr<Logger> logger) {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.defaults.logger = std::move(logger);
}

std::shared_ptr<Logger> DefaultLogger() { return internal::getLogger(); }

std::shared_ptr<Logger> New(const Fields& fields) {
  State& s = state();
  Result<std::shared_ptr<Logger>> logger = [&] {
    std::lock_guard lock(s.mu);
    return newLocked(s.defaults, fields);
  }();
  if (!logger.ok()) fatal(logger.error());
  return *std::move(logger);
}

std::shared_ptr<Logger> With(const Fields& fields) { return New(fields); }

namespace internal {

std::shared_ptr<Logger> getLogger() {
  State& s = state();
  std::shared_ptr<Logger> logger;
  Error err;
  {
    std::lock_guard lock(s.mu);
    if (!s.defaults.logger) {
      Result<std::shared_ptr<Logger>> made = newLocked(s.defaults, {});
      if (made.ok()) s.defaults.logger = *std::move(made);
      else err = made.error();
    }
    logger = s.defaults.logger;
  }
  if (err) fatal(err);
  return logger;
}

Defaults SwapDefaults(Defaults replacement) {
  State& s = state();
  std::lock_guard lock(s.mu);
  std::swap(s.defaults, replacement);
  return replacement;
}

}  // namespace internal

}  // namespace cliframe::log
