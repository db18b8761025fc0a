// Code of ours that takes the dynamic loader's lock or libdw's, run while
// the profiling signals land on every thread: a handler that lands while
// its thread holds such a lock must not freeze the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/testing/child_run.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {
namespace {

constexpr const char* kChildVariable = "CLIFRAME_BESIDE_PROFILER_CHILD";

[[gnu::noinline]] int lookedUpInTheLoop(int x) {
  asm volatile("" ::: "memory");
  return x + 1;
}

// The child: symbol lookups on three threads and thread dumps on a fourth,
// under a CPU profile sampling 4,000 times a second.
TEST(BesideProfilerTest, Child) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of LookupsAndDumpsDoNotFreeze";
  ASSERT_FALSE(LoadSymbolizer());
  std::string profile;
  ASSERT_FALSE(StartCPUProfile([&profile](std::string_view part) { profile.append(part); }));
  std::atomic<bool> stop{false};
  std::atomic<long> lookups{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.push_back(runtime::StartThread("looker", [&] {
      auto address = reinterpret_cast<uintptr_t>(&lookedUpInTheLoop);
      while (!stop) {
        std::optional<Function> f = FunctionForAddress(address);
        if (f && f->entry == address) ++lookups;
      }
    }));
  }
  threads.push_back(runtime::StartThread("dumper", [&] {
    while (!stop) (void)SnapshotThreads();
  }));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  stop = true;
  for (std::thread& t : threads) t.join();
  StopCPUProfile();
  EXPECT_GT(lookups, 0);
  EXPECT_FALSE(profile.empty());
}

TEST(BesideProfilerTest, LookupsAndDumpsDoNotFreeze) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "the child runs only the child";
  // Without the leak check at the child's exit: LeakSanitizer's tracer,
  // which stops every thread to look for leaks then, has crashed there on
  // a busy machine after the child had passed. The child is judged by its
  // own checks and by ending in time.
  std::string asanOptions = "ASAN_OPTIONS=";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asanOptions += std::string(options) + ":";
  asanOptions += "detect_leaks=0";
  testing::ChildRun run = testing::RunTestInChild(
      "BesideProfilerTest.Child", {std::string(kChildVariable) + "=1", "CPUPROFILE_FREQUENCY=4000", asanOptions},
      std::chrono::seconds(90));
  EXPECT_FALSE(run.timedOut) << "the process froze";
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace cliframe::prof
