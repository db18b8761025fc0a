/*
 * Checks how the process-wide defaults come into being, are replaced and are used by the shortcut
 * functions. The fixture empties the defaults and the environment first, so each test decides what
 * the first use finds: nothing, LOG_ variables, or a factory that writes to a Capture. The records
 * are then read back from the capture or from standard error. Configurations that end the process
 * run in death tests.
 */
#include "cliframe/log/default.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "cliframe/log/testing/call_sites.hpp"
#include "cliframe/log/testing/capture.hpp"

namespace cliframe::log {
namespace {

// A variable missing from this list would leak from the developer's shell into the tests, and from
// one test into the next.
constexpr const char* kVariables[] = {"LOG_LEVEL", "LOG_FORMAT", "LOG_FIELDS", "LOG_FORCE_FORMAT"};

// Starts each test with unset defaults and no LOG_ variables, and puts
// both back afterwards.
class DefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = internal::SwapDefaults({});
    for (const char* name : kVariables) {
      // The value is copied into a std::string before unsetenv, which may invalidate the pointer
      // that getenv returned.
      if (const char* value = std::getenv(name)) env_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    internal::SwapDefaults(std::move(saved_));
    // Clearing all the names first removes variables that only the test had set; those have no
    // entry in env_ to overwrite them.
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
  }

  internal::Defaults saved_;
  std::vector<std::pair<std::string, std::string>> env_;
};

TEST_F(DefaultTest, TestBinaryStartsAtPanic) {
  ::testing::internal::CaptureStderr();
  // This call already builds the factory and the default logger, although level "panic" then drops
  // the record, so DefaultFactory is set below.
  Infof("quiet");
  Errorf(NewError("e"), "quiet");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(DefaultFactory());
  EXPECT_EQ(DefaultFactory()->Level, "panic");
  EXPECT_EQ(DefaultFactory()->Format, "text");
}

TEST_F(DefaultTest, FirstUseReadsTheEnvironmentOnce) {
  // The environment is applied after the test binary's "panic" level, so "debug" wins and the
  // records come out.
  setenv("LOG_LEVEL", "debug", 1);
  setenv("LOG_FORMAT", "JSON", 1);
  setenv("LOG_FIELDS", R"({"app":"basic"})", 1);
  ::testing::internal::CaptureStderr();
  // The helper logs through the shortcut and returns the source position that its record must
  // carry.
  std::string infoSource = testing::PackageInfof(1, 2);
  std::string errorSource = testing::PackageErrorf(NewError("boom"), 3, 4);
  // Once set, the factory is not read from the environment again.
  setenv("LOG_LEVEL", "error", 1);
  // Infof passes at the stored level "debug"; had "error" been read here, the record would be
  // dropped and only two would be found below.
  New({{"n", 5}})->Infof("later");
  std::string out = ::testing::internal::GetCapturedStderr();

  std::vector<nlohmann::json> records;
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    records.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  }
  ASSERT_EQ(records.size(), 3u) << out;
  EXPECT_EQ(records[0]["msg"], "package 1 2");
  EXPECT_EQ(records[0]["source"], infoSource);
  EXPECT_EQ(records[0]["app"], "basic");
  EXPECT_EQ(records[1]["level"], "error");
  EXPECT_EQ(records[1]["error"], "boom");
  EXPECT_EQ(records[1]["source"], errorSource);
  EXPECT_EQ(records[2]["msg"], "later");
  EXPECT_EQ(records[2]["n"], 5);
  EXPECT_EQ(DefaultFactory()->Level, "debug");
}

TEST_F(DefaultTest, WithBuildsFromTheFactoryNotFromDefaultLogger) {
  testing::Capture capture;
  // What the application's log options do.
  SetDefaultFactory(LoggerFactory{.Level = "info", .Format = "json", .Fields = R"({"app":"basic"})",
                                  .Io = capture.io()});
  SetDefaultLogger(New());
  // From here the default logger has a field that the factory lacks, so the output shows which of
  // the two a logger was built from.
  SetDefaultLogger(DefaultLogger()->New({{"only", "default logger"}}));

  With({{"address", ":6061"}})->Infof("starting");
  Infof("through the default logger");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // Comparing the whole line also proves that "only" is absent and that the keys are sorted.
  EXPECT_EQ(lines[0], R"({"address":":6061","app":"basic","level":"info","msg":"starting",)"
                      R"("time":"2019-03-01T09:20:30Z"})"
                      "\n");
  EXPECT_EQ(lines[1], R"({"app":"basic","level":"info","msg":"through the default logger","only":"default logger",)"
                      R"("time":"2019-03-01T09:20:30Z"})"
                      "\n");
}

TEST_F(DefaultTest, EveryLevelHasItsShortcutAndADurationIsWrittenAsText) {
  testing::Capture capture;
  SetDefaultFactory(LoggerFactory{.Level = "debug", .Format = "json", .Io = capture.io()});
  // No default logger is set, so this first shortcut builds it from the factory. Durations count
  // nanoseconds: 5400000000000 is 5400 s, written as 1h30m0s.
  Debugf("waited %s", Duration(1500000000));
  Infof("waited %v", Duration(300000000));
  Warningf("waited %s", Duration(0));
  Warnf("waited %s", Duration(5400000000000));
  Errorf(NewError("late"), "waited %[1]v", Duration(-2000));
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 5u);
  std::vector<std::string> levelAndMessage;
  for (const std::string& line : lines) {
    nlohmann::json record = nlohmann::json::parse(line);
    levelAndMessage.push_back(record["level"].get<std::string>() + " " + record["msg"].get<std::string>());
  }
  EXPECT_EQ(levelAndMessage, (std::vector<std::string>{"debug waited 1.5s", "info waited 300ms", "warning waited 0s",
                                                       "warning waited 1h30m0s", "error waited -2µs"}));
}

TEST_F(DefaultTest, DefaultLoggerIsMadeOnFirstUse) {
  testing::Capture capture;
  SetDefaultFactory(LoggerFactory{.Format = "json", .Io = capture.io()});
  std::shared_ptr<Logger> first = DefaultLogger();
  // The second call must return the stored logger, not build an equal one.
  EXPECT_EQ(DefaultLogger(), first);
  Errorf(NewError("x"), "once");
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(DefaultTest, ShortcutsLoseNoRecordWhileTheDefaultLoggerIsReplaced) {
  testing::Capture first, second;
  std::shared_ptr<Logger> loggers[] = {*LoggerFactory{.Format = "json", .Io = first.io()}.New({}),
                                       *LoggerFactory{.Format = "json", .Io = second.io()}.New({})};
  SetDefaultLogger(loggers[0]);
  constexpr int kThreads = 4, kRecords = 2000;
  // Counts finished writers, so that the swapping below goes on until the last record has been
  // logged.
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int n = 0; n < kRecords; ++n) Infof("record %d", n);
      ++done;
    });
  }
  // Each swap leaves the replaced logger to the writers that loaded it.
  for (int swap = 0; done < kThreads; ++swap) SetDefaultLogger(loggers[swap % 2]);
  for (std::thread& writer : writers) writer.join();
  // Timing decides which capture gets a record, so only the sum is fixed: 4 * 2000 = 8000.
  EXPECT_EQ(first.lines().size() + second.lines().size(), size_t(kThreads * kRecords));
}

using DefaultDeathTest = DefaultTest;

TEST_F(DefaultDeathTest, UnusableConfigurationEndsTheProcess) {
  // The statement runs in a child process, so neither the variable nor the exit reaches this one,
  // and the next case starts with unset defaults again.
  EXPECT_EXIT(
      {
        setenv("LOG_FORCE_FORMAT", "yes", 1);
        New();
      },
      ::testing::ExitedWithCode(1),
      "^envconfig.Process: assigning LOG_FORCE_FORMAT to force_format: converting 'yes' to type bool\n$");
  // Setting the factory does not check its fields; the failure comes when Infof needs a logger and
  // builds one from it.
  EXPECT_EXIT(
      {
        SetDefaultFactory(LoggerFactory{.Fields = "[]"});
        Infof("never");
      },
      ::testing::ExitedWithCode(1), "^\\[json.exception.type_error.302\\] type must be object, but is array\n$");
  EXPECT_EXIT(
      {
        setenv("LOG_LEVEL", "verbose", 1);
        With({{"a", 1}});
      },
      ::testing::ExitedWithCode(1), "^invalid level verbose, valid levels are: \\[info debug warning error panic\\]\n$");
}

}  // namespace
}  // namespace cliframe::log
