/*
 * Tests the path helpers on plain strings, then the hook through a debug-level JSON logger built
 * by the factory. The fixture captures the written lines and sources() reduces each to its
 * "source" value, so a test logs from several places and compares one list in logging order.
 */
#include "cliframe/log/filename.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/testing/call_sites.hpp"
#include "cliframe/log/testing/capture.hpp"

namespace cliframe::log {
namespace {

using structlog::Level;

TEST(FilenameTest, Basename) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/p/q/r/s", "r/s"},
      {"s", "s"},
      {"q/s", "q/s"},
      {"/s", "/s"},
      {"/q/s", "q/s"},
      {"/work/main/cliframe/log/default.cpp", "log/default.cpp"},
  };
  for (const auto& [path, reduced] : cases) EXPECT_EQ(basename(path), reduced) << path;
}

TEST(FilenameTest, HasPrefix) {
  const std::vector<std::string> skip = {"log/", "structlog/"};
  EXPECT_TRUE(hasPrefix("log/default.cpp", skip));
  EXPECT_TRUE(hasPrefix("structlog/logger.cpp", skip));
  // "log/" occurs in this path, but not at its start.
  EXPECT_FALSE(hasPrefix("blog/post.cpp", skip));
  EXPECT_FALSE(hasPrefix("signals/sleep.cpp", skip));
  // A prefix test, not a whole-name test.
  EXPECT_TRUE(hasPrefix("logging/x.cpp", {"log"}));
  EXPECT_FALSE(hasPrefix("lo", {"log"}));
  EXPECT_FALSE(hasPrefix("anything", {}));
}

TEST(FilenameTest, LevelsDefaultToAll) {
  // The six include Fatal, which the factory leaves out when it adds the hook.
  EXPECT_EQ(newFilenameHook()->Levels().size(), 6u);
  EXPECT_EQ(newFilenameHook({Level::Debug, Level::Info})->Levels(), (std::vector{Level::Debug, Level::Info}));
}

// Records through a debug-level JSON logger from the factory, which adds
// the hook, as "source" values.
class SourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoggerFactory factory{.Level = "debug", .Format = "json", .Host = capture_.host()};
    Result<std::shared_ptr<Logger>> made = factory.New({});
    // A fatal failure here keeps the test body from running, so logger_ is not used while null.
    ASSERT_TRUE(made.ok()) << made.error().message();
    logger_ = *made;
  }

  std::vector<std::string> sources() {
    std::vector<std::string> out;
    for (const std::string& line : capture_.lines()) {
      nlohmann::json record = nlohmann::json::parse(line);
      out.push_back(record.contains("source") ? record["source"].get<std::string>() : "(none)");
    }
    return out;
  }

  // Declared before logger_ and therefore destroyed after it.
  testing::Capture capture_;
  std::shared_ptr<Logger> logger_;
};

TEST_F(SourceTest, NamesEachCallSiteOutsideTheLoggingCode) {
  const auto& sites = testing::CallSites();
  for (const auto& site : sites) site.log(*logger_, 0, 0);
  // A logger derived with extra fields must still report the place of the call.
  sites[1].log(*logger_->With({{"k", "v"}}), 0, 1);
  std::vector<std::string> want;
  for (const auto& site : sites) want.push_back(site.source);
  want.push_back(sites[1].source);
  EXPECT_EQ(sources(), want);
  // The position lives on each record, never in the logger's fields.
  EXPECT_FALSE(static_cast<const class logger&>(*logger_).entry().fields().contains("source"));
}

TEST_F(SourceTest, FallsBackInsideTheLoggingCodeAndWithoutAPosition) {
  // This file lies in log/, the facade's own directory.
  logger_->Infof("from the facade's directory");
  // Logging through the entry bypasses the facade, whose calls capture the position.
  const structlog::Entry& entry = static_cast<const class logger&>(*logger_).entry();
  entry.Log(Level::Info, "no position");
  // The fatal level is not among the hook's levels.
  entry.Log(Level::Fatal, "fatal");
  // The fatal record has no field because the hook was not run for it. Reaching this line also
  // relies on Log returning after a fatal record.
  EXPECT_EQ(sources(), (std::vector<std::string>{"???:0", "???:0", "(none)"}));
}

}  // namespace
}  // namespace cliframe::log
