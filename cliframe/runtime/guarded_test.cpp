/*
 * Checks what happens to exceptions that escape guarded code, by installing reporters that store
 * the report or throw. The fixture empties the store and installs the recording reporter before
 * each test, then restores the default.
 */
#include "cliframe/runtime/guarded.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::runtime {
namespace {

// A failure reporter is a plain function pointer and cannot capture, so reports go to globals; the
// mutex is there because a report arrives on the failing thread.
std::mutex gReportsMu;
std::vector<std::string> gReports;

void recordReport(std::string_view where, std::string_view what) {
  std::lock_guard lock(gReportsMu);
  gReports.push_back(std::string(where) + " | " + std::string(what));
}

void throwingReporter(std::string_view, std::string_view) { throw std::runtime_error("reporter broke"); }

// Installs a reporter for one test and restores the default after it.
class GuardedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReports.clear();
    SetFailureReporter(&recordReport);
  }
  void TearDown() override { SetFailureReporter(nullptr); }
  std::vector<std::string> reports() {
    std::lock_guard lock(gReportsMu);
    return gReports;
  }
};

TEST_F(GuardedTest, ReportsWhatEscapesTheBodyOnceAndSaysItFailed) {
  EXPECT_TRUE(RunGuarded("quiet", [] {}));
  EXPECT_FALSE(RunGuarded("runtime", [] { throw std::runtime_error("disk on fire"); }));
  EXPECT_FALSE(RunGuarded("memory", [] { throw std::bad_alloc(); }));
  // An int is no std::exception and has no what(), so the fixed text is reported.
  EXPECT_FALSE(RunGuarded("other", [] { throw 42; }));
  EXPECT_EQ(reports(), (std::vector<std::string>{"runtime | disk on fire", "memory | std::bad_alloc",
                                                 "other | unknown exception"}));
}

TEST_F(GuardedTest, AThreadWhoseBodyThrowsEndsAloneAndIsReportedByItsName) {
  // The join makes sure the report is in before it is read.
  StartThread("thrower", [] { throw std::logic_error("broken invariant"); }).join();
  EXPECT_EQ(reports(), (std::vector<std::string>{"thrower | broken invariant"}));
}

TEST_F(GuardedTest, AReporterThatThrowsFallsBackToStandardError) {
  SetFailureReporter(&throwingReporter);
  ::testing::internal::CaptureStderr();
  // ReportFailure catches the reporter's own exception and writes the original message, not
  // "reporter broke".
  EXPECT_FALSE(RunGuarded("watcher", [] { throw std::runtime_error("bad handler"); }));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "watcher: uncaught exception: bad handler\n");
}

}  // namespace
}  // namespace cliframe::runtime
