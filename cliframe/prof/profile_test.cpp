#include "cliframe/prof/profile.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "cliframe/prof/internal/symbolizer_library.hpp"
#include "cliframe/prof/internal/task_list.hpp"
#include "cliframe/prof/internal/thread_registry.hpp"
#include "cliframe/prof/mutex.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/prof/testing/pprof_tool.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"
#include "cliframe/prof/testing/resident_memory.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {
namespace {

using namespace std::chrono_literals;

// A thread parked in a function of its own, started from a function of
// its own.
struct Parked {
  std::mutex mu;
  std::condition_variable cv;
  bool parked = false;  // set with this thread's function on its stack
  bool released = false;
  std::thread thread;
};

[[gnu::noinline]] void parkedForProfiles(Parked& p) {
  std::unique_lock lock(p.mu);
  p.parked = true;
  p.cv.notify_all();
  p.cv.wait(lock, [&] { return p.released; });
  asm volatile("" ::: "memory");  // keeps this frame: no tail call
}

[[gnu::noinline]] void startParkedThread(Parked& p) {
  p.thread = StartThread("profiled-park", [&p] { parkedForProfiles(p); });
  asm volatile("" ::: "memory");
}

// Holds the mutex while another thread waits for it in this function.
[[gnu::noinline]] void contendedLockMarker(Mutex& mu) {
  std::lock_guard lock(mu);
  asm volatile("" ::: "memory");
}

class ProfilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    parked_ = new Parked;
    startParkedThread(*parked_);
    {
      std::unique_lock lock(parked_->mu);
      parked_->cv.wait(lock, [] { return parked_->parked; });
    }
    testing::RatesSaver rates;
    SetBlockProfileRate(1);
    SetMutexProfileFraction(1);
    Mutex mu;
    mu.lock();
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
      waiting = true;
      contendedLockMarker(mu);
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(30ms);
    mu.unlock();
    waiter.join();
  }
  static void TearDownTestSuite() {
    {
      std::lock_guard lock(parked_->mu);
      parked_->released = true;
    }
    parked_->cv.notify_all();
    parked_->thread.join();
    delete parked_;
  }

  static std::string written(std::string_view name, int debug) {
    const Profile* profile = LookupProfile(name);
    std::string text;
    if (profile == nullptr) return text;
    Error err = profile->WriteTo([&](std::string_view piece) { text.append(piece); }, debug);
    EXPECT_FALSE(err) << err.message();
    return text;
  }

  static bool tcmallocIsAllocator() { return std::getenv("CLIFRAME_EXPECT_TCMALLOC") != nullptr; }

  static Parked* parked_;
};

Parked* ProfilesTest::parked_ = nullptr;

TEST_F(ProfilesTest, SixSortedByNameAndFoundByName) {
  std::vector<std::string> names;
  for (const Profile* p : Profiles()) {
    names.emplace_back(p->Name());
    EXPECT_EQ(LookupProfile(p->Name()), p);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"allocs", "block", "goroutine", "heap", "mutex", "threadcreate"}));
  for (const char* unknown : {"", "nosuch", "heap/x", "Heap", "heap "}) {
    EXPECT_EQ(LookupProfile(unknown), nullptr) << unknown;
  }
}

TEST_F(ProfilesTest, CountsWhatEachHolds) {
  EXPECT_EQ(LookupProfile("goroutine")->Count(), int64_t(internal::ThreadIds().size()));
  EXPECT_GE(LookupProfile("goroutine")->Count(), 2);
  EXPECT_EQ(LookupProfile("threadcreate")->Count(), 1 + internal::ThreadsCreated());
  EXPECT_GE(LookupProfile("block")->Count(), 1);
  EXPECT_GE(LookupProfile("mutex")->Count(), 1);
  if (!tcmallocIsAllocator()) {
    EXPECT_EQ(LookupProfile("heap")->Count(), 0);
    EXPECT_EQ(LookupProfile("allocs")->Count(), 0);
  }
}

TEST_F(ProfilesTest, EveryProfileAtDebugZeroIsReadByPprof) {
  struct Case {
    const char* name;
    const char* function;  // a function google-pprof must list; null: none in particular
  } cases[] = {
      {"allocs", nullptr},
      {"block", "contendedLockMarker"},
      {"goroutine", "parkedForProfiles"},
      {"heap", nullptr},
      {"mutex", "contendedLockMarker"},
      {"threadcreate", "startParkedThread"},
  };
  for (const Case& c : cases) {
    std::string profile = written(c.name, 0);
    testing::PprofRun run = testing::RunPprof(profile);
    EXPECT_EQ(run.status, 0) << c.name << ":\n" << run.output;
    // google-pprof's complaints name its own script and line.
    EXPECT_EQ(run.output.find("google-pprof line"), std::string::npos) << c.name << ":\n" << run.output;
    if (c.function != nullptr) {
      EXPECT_NE(run.output.find(c.function), std::string::npos) << c.name << ":\n" << run.output;
    }
  }
}

// The samples of a legacy CPU profile: the count of each stack.
std::map<std::vector<uintptr_t>, uintptr_t> cpuProfileSamples(const std::string& profile) {
  std::map<std::vector<uintptr_t>, uintptr_t> samples;
  std::vector<uintptr_t> words(profile.size() / sizeof(uintptr_t));
  std::memcpy(words.data(), profile.data(), words.size() * sizeof(uintptr_t));
  for (size_t i = 5; i + 2 < words.size() && words[i] != 0; i += 2 + words[i + 1]) {  // 0: the trailer
    size_t depth = std::min<size_t>(words[i + 1], words.size() - i - 2);
    std::vector<uintptr_t> stack(words.begin() + long(i + 2), words.begin() + long(i + 2 + depth));
    EXPECT_FALSE(stack.empty());
    samples[stack] += words[i];
  }
  return samples;
}

[[gnu::noinline]] void startThreadsFromOnePlace(int threads) {
  for (int i = 0; i < threads; ++i) StartThread("one-place", [] {}).join();
}

TEST_F(ProfilesTest, ThreadCreateGroupsTheThreadsOfOneCreatingStack) {
  std::map<std::vector<uintptr_t>, uintptr_t> before = cpuProfileSamples(written("threadcreate", 0));
  startThreadsFromOnePlace(30);
  std::map<std::vector<uintptr_t>, uintptr_t> after = cpuProfileSamples(written("threadcreate", 0));
  uintptr_t total = 0, grown = 0;
  int changed = 0;
  for (const auto& [stack, count] : after) {
    total += count;
    uintptr_t was = before.count(stack) != 0 ? before[stack] : 0;
    if (count != was) {
      ++changed;
      EXPECT_EQ(count - was, 30u);
      grown = count;
    }
  }
  EXPECT_EQ(changed, 1) << "one sample for the one creating stack";
  // The main thread has no creating stack, so no sample.
  EXPECT_EQ(int64_t(total), LookupProfile("threadcreate")->Count() - 1);
  std::string text = written("threadcreate", 1);
  std::string totalLine = "threadcreate profile: total ";
  totalLine += std::to_string(LookupProfile("threadcreate")->Count());
  totalLine += '\n';
  EXPECT_NE(text.find(totalLine), std::string::npos) << text;
  std::string grownGroup = "\n";
  grownGroup += std::to_string(grown);
  grownGroup += " @ 0x";
  EXPECT_NE(text.find(grownGroup), std::string::npos) << text;
}

TEST_F(ProfilesTest, ReadableTextNamesTheFunctions) {
  pid_t parkedTid = 0;
  for (const ThreadSample& t : SnapshotThreads()) {
    if (t.name == "profiled-park") parkedTid = t.tid;
  }
  ASSERT_NE(parkedTid, 0);
  std::string parkedHeader = "thread " + std::to_string(parkedTid) + " [profiled-park] ";
  std::string noSamples = tcmallocIsAllocator()
                              ? "MALLOC:"
                              : "# no samples: the allocator is glibc's malloc; for samples build with "
                                "-DCLIFRAME_TCMALLOC=ON or run with LD_PRELOAD=libtcmalloc.so.4, with "
                                "TCMALLOC_SAMPLE_PARAMETER=524288 in the environment\n";
  std::string statistics = tcmallocIsAllocator() ? "MALLOC:" : "mallinfo2";
  struct Case {
    const char* name;
    int debug;
    std::vector<std::string> holds;
  } cases[] = {
      {"goroutine", 1, {"goroutine profile: total ", "parkedForProfiles"}},
      {"goroutine", 2, {parkedHeader, "parkedForProfiles", "ProfilesTest_ReadableTextNamesTheFunctions"}},
      {"threadcreate", 1, {"threadcreate profile: total ", "startParkedThread", "the main thread"}},
      {"block", 1, {"--- contention", "contendedLockMarker"}},
      {"mutex", 1, {"--- contention", "contendedLockMarker"}},
      {"heap", 1, {noSamples, statistics}},
      {"allocs", 2, {noSamples, statistics}},
  };
  for (const Case& c : cases) {
    std::string text = written(c.name, c.debug);
    for (const std::string& part : c.holds) {
      EXPECT_NE(text.find(part), std::string::npos) << c.name << " debug=" << c.debug << " lacks " << part << ":\n"
                                                    << text;
    }
    EXPECT_EQ(text.find("MAPPED_LIBRARIES"), std::string::npos) << c.name << ": no mappings in the text form";
  }
}

TEST_F(ProfilesTest, DebugTwoReadsAsDebugOneForAllButGoroutine) {
  for (const char* name : {"block", "mutex", "threadcreate"}) EXPECT_EQ(written(name, 2), written(name, 1)) << name;
  EXPECT_NE(written("goroutine", 2), written("goroutine", 1));
}

// Without libdw the readable forms are still written, their stacks as bare
// addresses, with a line that says why.
TEST_F(ProfilesTest, ReadableTextWithoutLibdwSaysWhyItNamesNoFunctions) {
  std::string statistics = tcmallocIsAllocator() ? "MALLOC:" : "mallinfo2";
  internal::SetSymbolizerSoname("libdw-missing.so.1");
  struct Case {
    const char* name;
    int debug;
    std::string holds;
    std::string text;
  } cases[] = {
      {"allocs", 1, statistics, ""},
      {"block", 1, "--- contention", ""},
      {"goroutine", 1, "goroutine profile: total ", ""},
      {"goroutine", 2, " [profiled-park] ", ""},
      {"heap", 1, statistics, ""},
      {"mutex", 1, "--- contention", ""},
      {"threadcreate", 1, "threadcreate profile: total ", ""},
  };
  for (Case& c : cases) c.text = written(c.name, c.debug);
  internal::SetSymbolizerSoname(internal::kSymbolizerSoname);

  constexpr std::string_view kNote = "# function names unavailable: libdw-missing.so.1: cannot open shared object file";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " debug=" + std::to_string(c.debug));
    EXPECT_NE(c.text.find(c.holds), std::string::npos) << c.text;
    EXPECT_NE(c.text.find(kNote), std::string::npos) << c.text;
    for (const char* function : {"parkedForProfiles", "contendedLockMarker", "startParkedThread"}) {
      EXPECT_EQ(c.text.find(function), std::string::npos) << c.text;
    }
  }
}

TEST_F(ProfilesTest, RunGCReturnsFreeMemoryToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps its own memory";
#endif
  if (tcmallocIsAllocator()) GTEST_SKIP() << "glibc's malloc_trim";
  constexpr int64_t kFreed = 64 << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int64_t i = 0; i < kFreed / 4096; ++i) {
    blocks.emplace_back(new char[4096]);
    std::memset(blocks.back().get(), 1, 4096);
  }
  // Every sixteenth block stays, so that the freed ones lie in holes that
  // malloc cannot trim on its own from the top of the heap.
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 16 != 0) blocks[i].reset();
  }
  int64_t before = testing::ResidentBytes();
  RunGC();
  EXPECT_GT(before - testing::ResidentBytes(), kFreed / 2) << "of " << kFreed * 15 / 16 << " bytes freed";
}

// Allocations that stay alive, made in a function of their own.
[[gnu::noinline]] std::vector<std::unique_ptr<char[]>> allocateForHeapMarker() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 4000; ++i) blocks.emplace_back(new char[10000]);
  return blocks;
}

// Run by its own CTest entry with tcmalloc preloaded and sampling on.
TEST_F(ProfilesTest, HeapSamplesLiveAllocationsUnderTcmalloc) {
  if (!tcmallocIsAllocator()) GTEST_SKIP() << "needs LD_PRELOAD=libtcmalloc.so.4 and CLIFRAME_EXPECT_TCMALLOC=1";
  auto blocks = allocateForHeapMarker();
  EXPECT_GT(LookupProfile("heap")->Count(), 0);
  testing::PprofRun run = testing::RunPprof(written("heap", 0));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("allocateForHeapMarker"), std::string::npos) << run.output;
  EXPECT_NE(written("allocs", 1).find("allocateForHeapMarker"), std::string::npos);
}

}  // namespace
}  // namespace cliframe::prof
