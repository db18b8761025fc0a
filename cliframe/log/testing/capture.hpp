// A structlog::LoggerIo that keeps every line and failure report, for tests.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/structlog/logger_io.hpp"

namespace cliframe::log::testing {

struct Capture {
  // Lines and reports as delivered, each delivery whole. The io is
  // shared by the loggers built with it, so these are guarded.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu);
    return lines_;
  }
  std::vector<std::string> reports() {
    std::lock_guard lock(mu);
    return reports_;
  }

  // Non-terminal, UTC, 2019-03-01T09:20:30Z.
  structlog::LoggerIo io(bool terminal = false) {
    structlog::LoggerIo h;
    h.output = [this](std::string_view line) {
      std::lock_guard lock(mu);
      lines_.emplace_back(line);
      return Error();
    };
    h.reports = [this](std::string_view text) {
      std::lock_guard lock(mu);
      reports_.emplace_back(text);
    };
    h.isTerminal = [terminal] { return terminal; };
    h.clock = [] { return structlog::TimePoint(std::chrono::seconds(1551432030)); };
    h.offset = [](std::int64_t) { return 0; };
    return h;
  }

  std::mutex mu;
  std::vector<std::string> lines_;
  std::vector<std::string> reports_;
};

}  // namespace cliframe::log::testing
