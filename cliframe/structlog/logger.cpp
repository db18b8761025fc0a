/*
 * Runs a record through its level's hooks, the formatter and the output, reporting each stage's
 * failure instead of returning it. Hooks and output share one mutex, and formatting runs between
 * the two locked sections. The formatter pointer is read without that mutex, so it must be set
 * before threads share the logger.
 */
#include "cliframe/structlog/logger.hpp"

#include <string>
#include <utility>

#include "cliframe/runtime/trace_events.hpp"
#include "cliframe/structlog/internal/buffer_pool.hpp"
#include "cliframe/structlog/text_formatter.hpp"

namespace cliframe::structlog {

Logger::Logger(LoggerIo io)
    : io_(std::move(io)), formatter_(std::make_shared<TextFormatter>(io_.offset, io_.isTerminal, io_.colorsOff)) {}

void Logger::SetFormatter(std::shared_ptr<const Formatter> formatter) { formatter_ = std::move(formatter); }

void Logger::AddHook(std::shared_ptr<Hook> hook) {
  std::vector<Level> levels = hook->Levels();
  runtime::LockGuard lock(mu_);
  for (Level level : levels) {
    hooks_[int(level)].push_back(hook);
    // Counted after the hook is filed, so a writer that sees the new count finds the hook once it
    // holds the lock.
    hookCount_[int(level)].fetch_add(1, std::memory_order_release);
  }
}

void Logger::Write(Record& record) {
  int level = int(record.level);
  Error hookErr;
  if (hookCount_[level].load(std::memory_order_acquire) != 0) {
    runtime::LockGuard lock(mu_);
    for (const auto& hook : hooks_[level]) {
      hookErr = hook->Fire(record);
      if (hookErr) break;
    }
  }
  if (hookErr) report("Failed to fire hook: ", hookErr);

  internal::PooledBuffer line;
  Error formatErr = formatter_->Format(record, line.get());
  if (formatErr) {
    report("Failed to obtain reader, ", formatErr);
    return;
  }
  if (runtime::Tracing()) {
    runtime::TraceInstant("log", record.message, {{"level", LevelName(record.level)}, {"message", record.message}});
  }
  Error writeErr;
  {
    runtime::LockGuard lock(mu_);
    writeErr = io_.output(*line.get());
  }
  if (writeErr) report("Failed to write to log, ", writeErr);
}

void Logger::report(std::string_view what, const Error& err) const {
  std::string text(what);
  text += err.message();
  text += '\n';
  io_.reports(text);
}

Logger& StandardLogger() {
  // Never deleted, so code that runs during static destruction can still log.
  static Logger* standard = new Logger;
  return *standard;
}

}  // namespace cliframe::structlog
