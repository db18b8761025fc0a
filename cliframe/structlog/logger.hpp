// Logger: the structured logger behind every entry. It holds the level, the
// hooks filed by level, the line format, the process facts (LoggerIo:
// output, reports, clock) and the lock that orders hooks and writes.
//
// Writing a record: with the lock held, fire the hooks of its level; without
// it, format the line into a pooled buffer; with the lock held again, write
// the line to the output in one piece. While a trace runs (runtime/trace_events.hpp),
// each record also becomes an instant event of category "log", named by its
// message, with its level and message. Failures are reported on the io's
// report output as
//   "Failed to fire hook: <error>\n"       (the record is still written)
//   "Failed to obtain reader, <error>\n"   (the record is dropped)
//   "Failed to write to log, <error>\n"    (the record is lost)
// and never reach the caller.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "cliframe/structlog/formatter.hpp"
#include "cliframe/structlog/hook.hpp"
#include "cliframe/structlog/logger_io.hpp"
#include "cliframe/runtime/spinning_mutex.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/record.hpp"

namespace cliframe::structlog {

class Logger {
 public:
  // A logger at level info, without hooks, writing the text format to
  // io's output.
  explicit Logger(LoggerIo io = {});

  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // The level; thread-safe.
  void SetLevel(Level level) { level_.store(level, std::memory_order_relaxed); }
  Level GetLevel() const { return level_.load(std::memory_order_relaxed); }
  // Whether records at level are written; one atomic load, thread-safe.
  bool IsLevelEnabled(Level level) const { return level <= level_.load(std::memory_order_relaxed); }

  // The level itself, for a wrapper that tests it inline without a call:
  // IsLevelEnabled is level <= LevelWord(). Lives as long as this logger.
  const std::atomic<Level>& LevelWord() const { return level_; }

  // Replaces the line format. Call before the logger is shared between
  // threads; not safe while records are written.
  void SetFormatter(std::shared_ptr<const Formatter> formatter);

  // Asks hook for its levels once and files it under each of them, after
  // the hooks already there. Thread-safe.
  void AddHook(std::shared_ptr<Hook> hook) CLIFRAME_EXCLUDES(mu_);

  // What the current formatter prepares for entries with fields.
  std::shared_ptr<const PreparedFields> Prepare(const Fields& fields) const { return formatter_->Prepare(fields); }

  // The process facts this logger was built with.
  const LoggerIo& io() const { return io_; }

  // The current time by the io's clock.
  TimePoint Now() const { return io_.clock(); }

  // Fires the hooks of the record's level, formats it and writes the line,
  // reporting failures as described above. The level test is the caller's.
  // Thread-safe.
  void Write(Record& record) CLIFRAME_EXCLUDES(mu_);

 private:
  void report(std::string_view what, const Error& err) const;

  std::atomic<Level> level_{Level::Info};
  const LoggerIo io_;
  std::shared_ptr<const Formatter> formatter_;
  // How many hooks each level has, so that a level without hooks skips the
  // first lock.
  std::array<std::atomic<int>, kAllLevels.size()> hookCount_{};
  runtime::SpinningMutex mu_;  // also orders the writes to the output
  std::array<std::vector<std::shared_ptr<Hook>>, kAllLevels.size()> hooks_ CLIFRAME_GUARDED_BY(mu_);
};

// The process-wide standard logger, created at first use and never
// destroyed; it writes to standard error. Thread-safe.
Logger& StandardLogger();

}  // namespace cliframe::structlog
