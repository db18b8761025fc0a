// A structlog::LoggerIo that keeps every line and failure report, for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cliframe/runtime/mutex.hpp"
#include "cliframe/structlog/logger_io.hpp"

namespace cliframe::log::testing {

struct Capture {
  // Lines and reports as delivered, each delivery whole. The io is
  // shared by the loggers built with it, so these are guarded.
  std::vector<std::string> lines() {
    runtime::LockGuard lock(mu);
    return lines_;
  }
  std::vector<std::string> reports() {
    runtime::LockGuard lock(mu);
    return reports_;
  }
  // Forgets the lines delivered so far.
  void clearLines() {
    runtime::LockGuard lock(mu);
    lines_.clear();
  }

  // Non-terminal, UTC, 2019-03-01T09:20:30Z.
  structlog::LoggerIo io(bool terminal = false) {
    structlog::LoggerIo h;
    h.output = [this](std::string_view line) {
      runtime::LockGuard lock(mu);
      lines_.emplace_back(line);
      return Error();
    };
    h.reports = [this](std::string_view text) {
      runtime::LockGuard lock(mu);
      reports_.emplace_back(text);
    };
    h.isTerminal = [terminal] { return terminal; };
    h.colorsOff = [] { return false; };
    h.clock = [] { return structlog::TimePoint(std::chrono::seconds(1551432030)); };
    h.offset = [](std::int64_t) { return 0; };
    return h;
  }

  runtime::Mutex mu;
  std::vector<std::string> lines_ CLIFRAME_GUARDED_BY(mu);
  std::vector<std::string> reports_ CLIFRAME_GUARDED_BY(mu);
};

}  // namespace cliframe::log::testing
