#include "cliframe/prof/cpu_profile.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "cliframe/prof/testing/busy_loop.hpp"
#include "cliframe/prof/testing/pprof_tool.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"

namespace cliframe::prof {
namespace {

Writer appendTo(std::string* text) {
  return [text](std::string_view chunk) { text->append(chunk); };
}

TEST(CpuProfileTest, ABusyLoopIsAtTheTopOfTheProfile) {
  std::string profile;
  ASSERT_FALSE(StartCPUProfile(appendTo(&profile)));
  testing::BusyLoopMarker(std::chrono::milliseconds(1500));
  StopCPUProfile();
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(profile, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->sampleTypes, (std::vector<std::string>{"samples/count", "cpu/nanoseconds"}));
  EXPECT_EQ(p->periodType, "cpu/nanoseconds");
  if (std::getenv("CPUPROFILE_FREQUENCY") == nullptr) {
    EXPECT_EQ(p->period, 10'000'000) << "100 Hz";
  }
  EXPECT_GE(p->durationNanos, 1'500'000'000);
  int64_t all = p->Total(0, [](const testing::ReadSample&) { return true; });
  int64_t inLoop = p->Total(0, [](const testing::ReadSample& s) { return s.Calls("BusyLoopMarker"); });
  EXPECT_GT(inLoop, all / 2) << "of " << all << " samples";
  for (const testing::ReadSample& s : p->samples) EXPECT_EQ(s.values.at(1), s.values.at(0) * p->period);

  // go tool pprof, with the profile alone, puts the loop at the top.
  testing::PprofRun run = testing::RunGoPprof(profile, "-top");
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line) && line.find("flat%") == std::string::npos) {
  }
  std::getline(lines, line);
  EXPECT_NE(line.find("BusyLoopMarker"), std::string::npos) << run.output;
}

TEST(CpuProfileTest, OneAtATimeAndStopWithoutStartIsHarmless) {
  StopCPUProfile();  // none runs
  std::string first, second;
  ASSERT_FALSE(StartCPUProfile(appendTo(&first)));
  Error again = StartCPUProfile(appendTo(&second));
  ASSERT_TRUE(again);
  EXPECT_EQ(again.message(), "cpu profiling already in use");
  StopCPUProfile();
  StopCPUProfile();
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(second.empty());

  std::string third;
  EXPECT_FALSE(StartCPUProfile(appendTo(&third))) << "free again once stopped";
  StopCPUProfile();
  EXPECT_FALSE(third.empty());
}

// A stream that does not take the profile (a client that no longer reads)
// holds up only the caller of StopCPUProfile: the profiler is free before
// the stream is written, so another profile starts at once.
TEST(CpuProfileTest, AStreamThatDoesNotTakeTheProfileHoldsUpOnlyItsStop) {
  std::promise<void> release, writing;
  std::shared_future<void> released = release.get_future().share();
  std::string first;
  bool told = false;
  ASSERT_FALSE(StartCPUProfile([&](std::string_view part) {
    if (!told) {
      told = true;
      writing.set_value();
      released.wait();
    }
    first.append(part);
  }));
  testing::BusyLoopMarker(std::chrono::milliseconds(30));
  std::thread stopper([] { StopCPUProfile(); });
  bool reached = writing.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  std::string second;
  Error err = reached ? StartCPUProfile(appendTo(&second)) : NewError("the stop never wrote");
  EXPECT_FALSE(err) << err.message();
  if (!err) StopCPUProfile();
  release.set_value();
  stopper.join();
  std::string error;
  EXPECT_TRUE(testing::ReadProfileProto(first, &error)) << "the first profile, whole: " << error;
  EXPECT_FALSE(second.empty());
}

// A profile's buffers and tables go back to the system when it has been
// written: the allocator's own count of the free bytes it keeps shows
// whether they did.
TEST(CpuProfileTest, GivesBackTheMemoryOfItsBuffers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps its own memory";
#endif
  auto profileInAThread = [] {
    std::thread([] {
      std::string profile;
      Error err = StartCPUProfile(appendTo(&profile));
      ASSERT_FALSE(err) << err.message();
      testing::BusyLoopMarker(std::chrono::milliseconds(300));
      StopCPUProfile();
      EXPECT_FALSE(profile.empty());
    }).join();
  };
  auto keptFreeBytes = [] { return static_cast<int64_t>(mallinfo2().fordblks); };
  profileInAThread();
  int64_t before = keptFreeBytes();
  for (int i = 0; i < 3; ++i) profileInAThread();
  EXPECT_LT(keptFreeBytes() - before, 2 << 20) << "free bytes more in the allocator's arenas after three profiles";
}


// The POSIX timers of this process, as /proc lists them.
int timersOfProcess() {
  std::ifstream timers("/proc/self/timers");
  int count = 0;
  for (std::string line; std::getline(timers, line);) count += line.rfind("ID:", 0) == 0;
  return count;
}

// Waits up to ten seconds for holds().
template <class Holds>
bool eventually(Holds holds) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10); std::chrono::steady_clock::now() < end;) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return holds();
}

[[gnu::noinline]] void spinUntil(const std::atomic<bool>& stop) {
  volatile uint64_t x = 1;
  while (!stop.load(std::memory_order_relaxed)) x = x * 6364136223846793005u + 1;
}

// Threads of the program's own, started before the profile and during it,
// are sampled, each sample labelled with its thread's name.
TEST(CpuProfileTest, ThreadsStartedBeforeAndDuringAreSampled) {
  std::atomic<bool> stop{false};
  auto spinner = [&stop](const char* name) {
    return std::thread([&stop, name] {
      pthread_setname_np(pthread_self(), name);
      spinUntil(stop);
    });
  };
  std::thread before = spinner("early spinner");
  std::string profile;
  ASSERT_FALSE(StartCPUProfile(appendTo(&profile)));
  std::thread during = spinner("late spinner");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  before.join();
  during.join();
  StopCPUProfile();
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(profile, &error);
  ASSERT_TRUE(p) << error;
  for (const char* name : {"early spinner", "late spinner"}) {
    int64_t spun = p->Total(0, [name](const testing::ReadSample& s) {
      auto thread = s.labels.find("thread");
      return s.Calls("spinUntil") && thread != s.labels.end() && thread->second == name;
    });
    // Half a second of a busy thread is some 50 samples; a busy machine
    // may give it less time, never none.
    EXPECT_GT(spun, 5) << name;
  }
}

// A thread is given its timer once it runs and its timer is deleted once it
// has ended; none is left when the profile stops.
TEST(CpuProfileTest, ThreadsEndedLeaveNoTimerBehind) {
  int before = timersOfProcess();
  ASSERT_EQ(before, 0) << "timers left by an earlier profile";
  std::string profile;
  ASSERT_FALSE(StartCPUProfile(appendTo(&profile)));
  int profiling = timersOfProcess();
  EXPECT_GT(profiling, 0) << "the thread that started the profile has a timer";
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> stop{false};
    std::thread spinner([&stop] { spinUntil(stop); });
    EXPECT_TRUE(eventually([&] { return timersOfProcess() == profiling + 1; })) << "round " << round;
    stop = true;
    spinner.join();
    EXPECT_TRUE(eventually([&] { return timersOfProcess() == profiling; })) << "round " << round;
  }
  StopCPUProfile();
  EXPECT_EQ(timersOfProcess(), 0);
}

}  // namespace
}  // namespace cliframe::prof
