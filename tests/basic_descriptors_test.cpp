// End-to-end: `basic sleep` started with one of its standard descriptors
// closed (`<&-`, `>&-`, `2>&-`). The descriptors the program opens itself
// (the profiling server's socket, the CPU profile) must not take the free
// number and be written to as standard output or error.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/child_process.hpp"
#include "tests/signal_state.hpp"

namespace cliframe::testing {
namespace {

const std::string kBasic = BASIC_PATH;
const std::map<std::string, std::string> kEnv = {{"PATH", "/usr/bin:/bin"}};

// What descriptor fd of process pid refers to, as /proc shows it.
std::string descriptorTarget(pid_t pid, int fd) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ignored)
      .string();
}

// Starts basic with args and standard descriptor closed, waits until its
// watcher listens, lets it print for a while, interrupts it and returns
// how it ended. The closed descriptor must be /dev/null by then.
ProcessResult runInterrupted(std::vector<std::string> args, int closed) {
  args.insert(args.begin(), kBasic);
  ChildProcess child(kBasic, args, kEnv, /*mergeError=*/false, closed);
  EXPECT_TRUE(WaitUntilCatching(child.Pid())) << "descriptor " << closed;
  EXPECT_EQ(descriptorTarget(child.Pid(), closed), "/dev/null") << "descriptor " << closed;
  // A few lines' worth; a write into a socket would end the process here.
  EXPECT_FALSE(child.WaitForClose(300)) << "descriptor " << closed << ": ended by itself";
  child.Signal(SIGINT);
  return child.Wait();
}

TEST(ClosedStandardDescriptor, TheProfilingServerRunsOnAndTheRunEndsOnSigint) {
  for (int closed : {0, 1, 2}) {
    ProcessResult r = runInterrupted(
        {"sleep", "--duration", "50ms", "--profiler-http", "--profiler-endpoint", "127.0.0.1:0"}, closed);
    EXPECT_EQ(r.exitStatus, 0) << "descriptor " << closed << ", signal " << r.signal;
    EXPECT_EQ(r.err, closed == 2 ? "" : "Custom signal handling\n") << "descriptor " << closed;
    EXPECT_EQ(r.out.rfind("Sleeping...\n", 0) == 0, closed != 1) << "descriptor " << closed;
  }
}

TEST(ClosedStandardDescriptor, NothingPrintedGoesIntoTheCpuProfile) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("basic_closed_fd." + std::to_string(getpid()))).string();
  for (int closed : {0, 1, 2}) {
    ProcessResult r = runInterrupted({"sleep", "--duration", "10ms", "--profiler-cpu", file}, closed);
    EXPECT_EQ(r.exitStatus, 0) << "descriptor " << closed << ", signal " << r.signal;
    std::ifstream in(file, std::ios::binary);
    const std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(profile.empty()) << "descriptor " << closed;
    EXPECT_EQ(profile.find("Sleeping..."), std::string::npos) << "descriptor " << closed;
    EXPECT_EQ(profile.find("Custom signal handling"), std::string::npos) << "descriptor " << closed;
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace cliframe::testing
