/*
 * Checks the logger end to end: level tests, hook order, failure reports, trace events and
 * concurrent writes, plus the descriptor output and the derivation of entries. Most tests build a
 * JSON logger over an in-memory capture with a fixed clock and zone, log through an entry, then
 * compare whole lines and reports byte for byte. The capture is handed to the logger by pointer,
 * so each test declares it first and it outlives the logger.
 */
#include "cliframe/structlog/logger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/testing/jq.hpp"
#include "cliframe/prof/trace.hpp"
#include "cliframe/structlog/entry.hpp"
#include "cliframe/structlog/json_formatter.hpp"

namespace cliframe::structlog {
namespace {

// Lines and reports of a logger, each delivery kept whole.
struct Capture {
  std::mutex mu;
  std::vector<std::string> lines;
  std::vector<std::string> reports;
  Error failure;  // what the output answers

  // The output and report callbacks hold this, so the capture must neither move nor die while a
  // logger built from it is in use.
  LoggerIo io() {
    LoggerIo h;
    h.output = [this](std::string_view line) {
      std::lock_guard lock(mu);
      // The line is kept even when failure is set, so lines counts attempts to write, not
      // successes.
      lines.emplace_back(line);
      return failure;
    };
    h.reports = [this](std::string_view text) {
      std::lock_guard lock(mu);
      reports.emplace_back(text);
    };
    // With the zero offset below, this instant gives "2019-03-01T09:20:30Z" in every line,
    // whatever the machine's clock and zone.
    h.clock = [] { return TimePoint(std::chrono::seconds(1551432030)); };
    h.offset = [](std::int64_t) { return 0; };
    h.isTerminal = [] { return false; };
    h.colorsOff = [] { return false; };
    return h;
  }
};

std::shared_ptr<Logger> jsonLogger(Capture& capture) {
  auto logger = std::make_shared<Logger>(capture.io());
  // Replaces the text format before the logger is handed out, since SetFormatter must not run
  // while records are written.
  logger->SetFormatter(std::make_shared<JSONFormatter>(capture.io().offset));
  return logger;
}

// Sets a field, or fails, and counts how often it was asked for its levels.
class TestHook : public Hook {
 public:
  TestHook(std::vector<Level> levels, std::string field, Error failure = Error())
      : levels_(std::move(levels)), field_(std::move(field)), failure_(std::move(failure)) {}
  std::vector<Level> Levels() const override {
    ++levelsAsked;
    return levels_;
  }
  Error Fire(Record& record) override {
    // Set before the failure is returned, so a failing hook still leaves its field in the line as
    // proof that it ran. The string copy lets the value outlast the message view, which is valid
    // only during the write.
    record.Set(field_, std::string(record.message));
    return failure_;
  }
  // Mutable because Levels is const. It is a plain int, so hooks are added from one thread here.
  mutable int levelsAsked = 0;

 private:
  std::vector<Level> levels_;
  std::string field_;
  Error failure_;
};

TEST(LoggerTest, LevelAdmitsItselfAndMoreSevere) {
  Logger logger(LoggerIo{});
  logger.SetLevel(Level::Warning);
  // Smaller values are more severe: with Warning (3) set, Panic (0) to Warning pass, while Info
  // (4) and Debug (5) do not.
  for (Level level : kAllLevels) EXPECT_EQ(logger.IsLevelEnabled(level), level <= Level::Warning) << LevelName(level);
  logger.SetLevel(Level::Panic);
  EXPECT_TRUE(logger.IsLevelEnabled(Level::Panic));
  EXPECT_FALSE(logger.IsLevelEnabled(Level::Error));
}

TEST(LoggerTest, HooksFireInOrderUntilOneFails) {
  Capture capture;
  auto logger = jsonLogger(capture);
  auto first = std::make_shared<TestHook>(std::vector{Level::Info, Level::Error}, "first");
  auto failing = std::make_shared<TestHook>(std::vector{Level::Info}, "failing", NewError("hook broke"));
  auto skipped = std::make_shared<TestHook>(std::vector{Level::Info}, "skipped");
  logger->AddHook(first);
  logger->AddHook(failing);
  logger->AddHook(skipped);
  Entry entry(logger);

  // The three levels cover three cases: Info has all three hooks and stops at the second, Error
  // has only the first, and Warning has none, so its line carries no hook field.
  entry.Log(Level::Info, "i");
  entry.Log(Level::Error, "e");
  entry.Log(Level::Warning, "w");

  EXPECT_EQ(first->levelsAsked, 1);
  EXPECT_EQ(skipped->levelsAsked, 1);
  ASSERT_EQ(capture.lines.size(), 3u);
  // The failing hook ran (its field is there), the one after it did not,
  // and the record was written all the same.
  EXPECT_EQ(capture.lines[0],
            R"({"failing":"i","first":"i","level":"info","msg":"i","time":"2019-03-01T09:20:30Z"})"
            "\n");
  EXPECT_EQ(capture.lines[1], R"({"first":"e","level":"error","msg":"e","time":"2019-03-01T09:20:30Z"})"
                              "\n");
  EXPECT_EQ(capture.lines[2], R"({"level":"warning","msg":"w","time":"2019-03-01T09:20:30Z"})"
                              "\n");
  EXPECT_EQ(capture.reports, std::vector<std::string>{"Failed to fire hook: hook broke\n"});
}

TEST(LoggerTest, ReportsFormatAndWriteFailures) {
  Capture capture;
  // JSON has no infinity, so the formatter fails and the record is dropped before the output is
  // called; lines stays empty.
  Entry entry(jsonLogger(capture), {{"ratio", std::numeric_limits<double>::infinity()}});
  entry.Log(Level::Info, "dropped");
  EXPECT_TRUE(capture.lines.empty());
  EXPECT_EQ(capture.reports, std::vector<std::string>{
                                 "Failed to obtain reader, Failed to marshal fields to JSON, json: unsupported value: "
                                 "+Inf\n"});

  capture.reports.clear();
  // Now formatting succeeds and the output itself fails, which must give exactly one report, with
  // the other prefix.
  capture.failure = NewError("disk full");
  Entry(jsonLogger(capture)).Log(Level::Info, "lost");
  EXPECT_EQ(capture.reports, std::vector<std::string>{"Failed to write to log, disk full\n"});
}

TEST(LoggerTest, FdOutputWritesWholeLinesAndNamesFailures) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(FdOutput(fds[1])("one line\n"));
  // Zeroed and longer than the 9 bytes read, so the buffer is a terminated string for the
  // comparison below.
  char buffer[32] = {};
  ASSERT_EQ(read(fds[0], buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer), "one line\n");
  close(fds[0]);
  close(fds[1]);

  // The descriptor is closed by now, so write(2) fails with EBADF, whose text ends the message.
  Error err = FdOutput(fds[1])("x\n");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "write fd " + std::to_string(fds[1]) + ": Bad file descriptor");
}

TEST(LoggerTest, RecordsWrittenWhileATraceRunsBecomeInstantEvents) {
  Capture capture;
  Entry entry(jsonLogger(capture), {{"a", 1}});
  entry.Log(Level::Info, "before the trace");
  std::string trace;
  // Only the record logged between StartTrace and StopTrace may become an event, though all three
  // must reach the output.
  ASSERT_FALSE(prof::StartTrace([&](std::string_view part) { trace.append(part); }));
  entry.Log(Level::Warning, "disk \"almost\" full");
  prof::StopTrace();
  entry.Log(Level::Info, "after the trace");
  EXPECT_EQ(capture.lines.size(), 3u);
  // The process id, thread id and timestamp vary from run to run, so the expected event takes them
  // from the trace itself. Comparing with a one-element array also rules out events for the
  // records before and after.
  EXPECT_TRUE(prof::testing::JqHolds(trace, R"([.traceEvents[] | select(.cat == "log")] == [{
      "name": "disk \"almost\" full", "cat": "log", "ph": "i", "s": "t", "pid": .traceEvents[0].pid,
      "tid": ([.traceEvents[] | select(.cat == "log")][0].tid), "ts": ([.traceEvents[] | select(.cat == "log")][0].ts),
      "args": {"level": "warning", "message": "disk \"almost\" full"}}])"))
      << trace;
}

TEST(EntryTest, WithFieldsDerivesAndLeavesTheParent) {
  Capture capture;
  Entry parent(jsonLogger(capture), {{"a", 1}, {"b", 2}});
  // One name overlaps and one is new, so the child ends with a, b and c, three fields, while the
  // parent keeps its two and its old b.
  Entry child = parent.WithFields({{"b", "new"}, {"c", 3}});
  EXPECT_EQ(parent.fields().at("b").integer(), 2);
  EXPECT_EQ(parent.fields().size(), 2u);
  EXPECT_EQ(child.fields().at("b").text(), "new");
  EXPECT_EQ(child.fields().size(), 3u);
  EXPECT_EQ(child.logger(), parent.logger());
}

TEST(LoggerTest, ConcurrentRecordsKeepTheirOwnHookFields) {
  // Many threads write through one entry while a hook sets a field from
  // each record's message: each line is delivered whole, once, with its
  // own value.
  Capture capture;
  auto logger = jsonLogger(capture);
  logger->AddHook(std::make_shared<TestHook>(std::vector{Level::Info}, "echo"));
  Entry entry(logger, {{"shared", "s"}});
  constexpr int kThreads = 4, kRecords = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&entry, t] {
      for (int i = 0; i < kRecords; ++i) {
        std::string message = std::to_string(t) + "-" + std::to_string(i);
        entry.Log(Level::Info, message);
      }
    });
  }
  // After the joins no thread writes any more, so lines can be read without the capture's mutex. 4
  // threads of 500 records must give 2000 lines.
  for (auto& t : threads) t.join();
  ASSERT_EQ(capture.lines.size(), size_t(kThreads * kRecords));
  for (const std::string& line : capture.lines) {
    auto msg = line.find(R"("msg":")");
    ASSERT_NE(msg, std::string::npos) << line;
    // The 7 skipped bytes are the searched text "msg":" itself, so id runs up to the closing
    // quote, as in 2-17. Such messages hold only digits and a dash, so no escape can cut it short.
    std::string id = line.substr(msg + 7, line.find('"', msg + 7) - msg - 7);
    // Rebuilding the whole line from id shows that echo came from the same record's message, and
    // that no other line's bytes are mixed in.
    EXPECT_EQ(line, R"({"echo":")" + id + R"(","level":"info","msg":")" + id +
                        R"(","shared":"s","time":"2019-03-01T09:20:30Z"})" + "\n");
  }
  EXPECT_TRUE(capture.reports.empty());
}

}  // namespace
}  // namespace cliframe::structlog
