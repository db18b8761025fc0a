// End-to-end: `basic sleep` with the log and profiler options of the
// standard base, read by the real clients (jq, go tool pprof).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "cliframe/testing/jq.hpp"
#include "tests/child_process.hpp"
#include "tests/signal_state.hpp"

namespace cliframe::testing {
namespace {

const std::string kBasic = BASIC_PATH;
const std::map<std::string, std::string> kEnv = {{"PATH", "/usr/bin:/bin"}};

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()))).string();
}

// Every line of text but the sleep command's own, as one JSON array text.
std::string logLinesAsArray(const std::string& text) {
  std::istringstream lines(text);
  std::string line, array = "[";
  while (std::getline(lines, line)) {
    if (line == "Custom signal handling") continue;
    if (array.size() > 1) array += ",";
    array += line;
  }
  return array + "]";
}

TEST(BasicLogging, DebugLevelJsonShowsTheEndpointRecordWithItsSource) {
  auto env = kEnv;
  env["LOG_FORMAT"] = "json";
  ChildProcess child(kBasic,
                     {kBasic, "sleep", "--duration", "1h", "--log-level=debug", "--profiler-http",
                      "--profiler-endpoint=127.0.0.1:0"},
                     env);
  ASSERT_TRUE(child.WaitForError("starting http pprof endpoint", 10000)) << child.ErrorOutput();
  ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000));
  ASSERT_TRUE(WaitUntilAsleep(child.Pid()));
  child.Signal(SIGINT);
  ASSERT_TRUE(child.WaitForError("Custom signal handling\n", 10000));
  ASSERT_TRUE(WaitUntilDefaultDisposition(child.Pid()));
  child.Signal(SIGTERM);  // the hour's pause would outlast the test
  ProcessResult r = child.Wait();
  std::string records = logLinesAsArray(r.err);
  EXPECT_TRUE(prof::testing::JqHolds(records, R"(length >= 1 and all(.[]; type == "object" and has("time")))"))
      << "not JSON lines: " << r.err;
  EXPECT_TRUE(prof::testing::JqHolds(
      records, R"(any(.[]; .level == "debug" and .msg == "starting http pprof endpoint" and )"
               R"(.address == "127.0.0.1:0" and (.source | test("^cli/profiler_options\\.cpp:[0-9]+$"))))"))
      << r.err;
}

// go tool pprof's -raw listing of profile, read from the profile alone (no
// binary, no symbol requests), and its exit status.
ProcessResult goPprofRaw(const std::string& profile) {
  return RunProcess("/usr/bin/go", {"go", "tool", "pprof", "-symbolize=none", "-raw", profile}, kEnv);
}

TEST(BasicCpuProfile, IsCompleteAfterTheFirstSignalAndUnfinishedAfterASecond) {
  std::string file = tempPath("basic_cpu_complete");
  {
    ChildProcess child(kBasic, {kBasic, "sleep", "--duration", "0", "--profiler-cpu", file}, kEnv);
    // The loop prints without pause (read as it comes) until its thread has
    // had the processor for five of the profile's 10 ms periods since the
    // profile started (it has by the first line), however long a busy
    // machine takes to give it that.
    ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000));
    std::chrono::milliseconds before = ThreadCpuTime(child.Pid(), child.Pid());
    EXPECT_TRUE(child.WaitUntil(
        [&] { return ThreadCpuTime(child.Pid(), child.Pid()) - before >= std::chrono::milliseconds(50); }, 60000));
    child.Signal(SIGINT);
    ASSERT_TRUE(child.WaitForClose(10000));
    EXPECT_EQ(child.Wait().exitStatus, 0);
    ProcessResult report = goPprofRaw(file);
    EXPECT_EQ(report.exitStatus, 0) << report.err;
    // Samples of the busy loop, their functions named.
    EXPECT_TRUE(std::regex_search(report.out, std::regex("Samples:\nsamples/count cpu/nanoseconds\n +[1-9]")))
        << report.out;
    EXPECT_NE(report.out.find("sleepCommand::ExecuteContext"), std::string::npos) << report.out;
  }
  std::filesystem::remove(file);

  file = tempPath("basic_cpu_unfinished");
  {
    ChildProcess child(kBasic, {kBasic, "sleep", "--duration", "0", "--profiler-cpu", file}, kEnv);
    EXPECT_FALSE(child.WaitForOutput("never printed", 300));
    child.Signal(SIGINT);
    ASSERT_TRUE(WaitUntilDefaultDisposition(child.Pid()));
    child.Signal(SIGINT);
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.signal, SIGINT);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(goPprofRaw(file).exitStatus, 0) << "the profile was finished: the deferred stop ran";
  }
  std::filesystem::remove(file);
}

// A profile that cannot be written fails the run: one error record, and
// status 1 with no other line.
TEST(BasicCpuProfile, AProfileThatCannotBeWrittenEndsWithStatusOne) {
  auto env = kEnv;
  env["LOG_FORMAT"] = "json";
  ChildProcess child(kBasic, {kBasic, "sleep", "--duration", "10ms", "--profiler-cpu", "/dev/full"}, env);
  ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000));
  child.Signal(SIGINT);
  ProcessResult r = child.Wait();
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  std::string records = logLinesAsArray(r.err);
  EXPECT_TRUE(prof::testing::JqHolds(
      records, R"(length == 1 and .[0].level == "error" and .[0].msg == "failed to write CPU pprof" and )"
               R"(.[0].file == "/dev/full" and .[0].error == "write /dev/full: no space left on device")"))
      << r.err;
}

}  // namespace
}  // namespace cliframe::testing
