/*
 * Drives commands built on Command through whole App runs to check what that base does before
 * Execute: it applies the log options, then the profiler options, and a failure there ends the
 * run. The log defaults are shared by the process, so the fixture swaps them out around each test,
 * and the tests read them to see what a run configured.
 */
#include "cliframe/cli/command.hpp"

#include <gtest/gtest.h>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/log/default.hpp"

namespace cliframe::cli {
namespace {

// A command on the standard base that declares nothing of its own to run.
struct BaseOnlyCommand : Command {
  static Declaration declaration() { return Declare<BaseOnlyCommand>(Embed<Command>(R"(name:"run")")); }
};

// One on the standard base that records whether it ran.
struct RunningCommand : Command {
  bool ran = false;
  static Declaration declaration() { return Declare<RunningCommand>(Embed<Command>(R"(name:"run")")); }
  Error Execute(const std::vector<std::string>&) override {
    ran = true;
    return {};
  }
};

// Starts each test with unset logging defaults and puts the old ones back.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = log::internal::SwapDefaults({}); }
  void TearDown() override { log::internal::SwapDefaults(std::move(saved_)); }

  testing::TextIo io;

 private:
  log::internal::Defaults saved_;
};

TEST_F(CommandTest, InitAppliesTheLogOptionsAndRunsTheDoNothingExecute) {
  App app = New("prog", "", "", "", io.parserIo());
  // Static, because app is built first and a plain local would be destroyed before it.
  static BaseOnlyCommand command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run", "--log-level=warning", "--log-format=json"}));
  EXPECT_EQ(io.out, "");
  EXPECT_EQ(io.err, "");
  // SetUp left the defaults unset, so a value here can come from this run's options alone.
  ASSERT_TRUE(log::DefaultFactory().has_value());
  EXPECT_EQ(log::DefaultFactory()->Level, "warning");
  EXPECT_EQ(log::DefaultFactory()->Format, "json");
}

TEST_F(CommandTest, AProfilerFailureStopsTheRunWithLoggingAlreadyConfigured) {
  App app = New("prog", "", "", "", io.parserIo());
  static RunningCommand command;
  app.AddCommand(&command);
  Error err = app.Run({"prog", "run", "--log-level=error", "--profiler-cpu=/nonexistent/directory/cpu.prof"});
  ASSERT_TRUE(err);
  EXPECT_EQ(io.err, err.message() + "\n") << "printed once, no help";
  EXPECT_NE(err.message().find("/nonexistent/directory/cpu.prof"), std::string::npos) << err.message();
  EXPECT_FALSE(command.ran);
  // The level from the same command line is in force although the profiler failed, which shows
  // that logging is set up first.
  ASSERT_TRUE(log::DefaultFactory().has_value());
  EXPECT_EQ(log::DefaultFactory()->Level, "error");
}

TEST_F(CommandTest, HelpListsBothGroupsInOrder) {
  App app = New("prog", "", "", "", io.parserIo());
  static BaseOnlyCommand command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run", "--help"}));
  size_t log = io.out.find("\n    Log Options:\n          --log-level=");
  size_t profiler = io.out.find("\n    Profiler Options:\n          --profiler-http ");
  // Both must hold before the comparison: npos is the largest size_t, so a missing profiler group
  // would pass EXPECT_LT.
  ASSERT_NE(log, std::string::npos) << io.out;
  ASSERT_NE(profiler, std::string::npos) << io.out;
  EXPECT_LT(log, profiler);
}

}  // namespace
}  // namespace cliframe::cli
