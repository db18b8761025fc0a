/*
 * Checks the named profiles through their public interface, reading them back both as profile
 * messages and as text. The suite's set-up makes what the tests look for: a thread parked in one
 * known function and started from another, and one contended lock. Those functions are kept out of
 * line so that their names appear in stacks. What the heap tests expect depends on whether the
 * environment announces tcmalloc. Tests that compare a profile with a separate count need the
 * process's threads to stay the same between the two reads.
 */
#include "cliframe/prof/profile.hpp"

#include <sys/mman.h>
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

#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"
#include "cliframe/prof/internal/threads/task_list.hpp"
#include "cliframe/prof/internal/threads/thread_registry.hpp"
#include "cliframe/runtime/mutex.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/prof/testing/pprof_tool.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {
namespace {

using namespace std::chrono_literals;

// A thread parked in a function of its own, started from a function of
// its own.
struct Parked {
  // Guards both flags. The one condition variable serves both directions: the thread announces
  // that it is parked, and the tear-down that it may go.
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
  // The wait gives up mu, so the set-up can see parked only once this thread is inside the wait.
  // The predicate sends a spurious wake-up back to sleep.
  p.cv.wait(lock, [&] { return p.released; });
  asm volatile("" ::: "memory");  // keeps this frame: no tail call
}

[[gnu::noinline]] void startParkedThread(Parked& p) {
  p.thread = runtime::StartThread("profiled-park", [&p] { parkedForProfiles(p); });
  // Keeps this frame too, since the threadcreate tests look for startParkedThread in the creating
  // stack.
  asm volatile("" ::: "memory");
}

// Holds the mutex while another thread waits for it in this function.
[[gnu::noinline]] void contendedLockMarker(runtime::Mutex& mu) {
  // Blocks here until the set-up unlocks mu, which puts this function on the stack of the recorded
  // wait.
  std::lock_guard lock(mu);
  asm volatile("" ::: "memory");
}

// Shares one parked thread and one recorded contention among all its tests. They are made once for
// the suite, so a test must leave the thread parked for those that run after it.
class ProfilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    parked_ = new Parked;
    startParkedThread(*parked_);
    {
      std::unique_lock lock(parked_->mu);
      // Without this wait a test could take its snapshot before the thread has reached
      // parkedForProfiles.
      parked_->cv.wait(lock, [] { return parked_->parked; });
    }
    testing::RatesSaver rates;
    // Both rates are set before the contention below, as it is the one the block and mutex tests
    // expect to find.
    SetBlockProfileRate(1);
    SetMutexProfileFraction(1);
    runtime::Mutex mu;
    // Locked before the waiter starts, so the waiter cannot get the mutex first and pass without
    // contention.
    mu.lock();
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
      waiting = true;
      contendedLockMarker(mu);
    });
    while (!waiting) std::this_thread::yield();
    // The flag is set just before the waiter calls the marker, so it does not show that the waiter
    // is blocked yet. The pause gives it time to reach the lock and makes the wait long enough to
    // measure.
    std::this_thread::sleep_for(30ms);
    mu.unlock();
    waiter.join();
  }
  static void TearDownTestSuite() {
    {
      std::lock_guard lock(parked_->mu);
      // Changed under the mutex, so the parked thread cannot check the old value and then miss the
      // notification.
      parked_->released = true;
    }
    parked_->cv.notify_all();
    parked_->thread.join();
    // Only after the join, because the thread uses the mutex and condition variable inside this
    // object until it returns.
    delete parked_;
  }

  // Returns the whole output of a profile as one string, joining the pieces in the order the
  // writer hands them over. An unknown name gives an empty string, which then fails the caller's
  // own checks.
  static std::string written(std::string_view name, int debug) {
    const Profile* profile = LookupProfile(name);
    std::string text;
    if (profile == nullptr) return text;
    Error err = profile->WriteTo([&](std::string_view piece) { text.append(piece); }, debug);
    EXPECT_FALSE(err) << err.message();
    return text;
  }

  // Only the presence of the variable counts, so even CLIFRAME_EXPECT_TCMALLOC=0 selects the
  // tcmalloc expectations.
  static bool tcmallocIsAllocator() { return std::getenv("CLIFRAME_EXPECT_TCMALLOC") != nullptr; }

  static Parked* parked_;
};

Parked* ProfilesTest::parked_ = nullptr;

TEST_F(ProfilesTest, SixSortedByNameAndFoundByName) {
  std::vector<std::string> names;
  for (const Profile* p : Profiles()) {
    names.emplace_back(p->Name());
    // Compares addresses, not names: the list and the lookup must lead to the same table entry.
    EXPECT_EQ(LookupProfile(p->Name()), p);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"allocs", "block", "goroutine", "heap", "mutex", "threadcreate"}));
  for (const char* unknown : {"", "nosuch", "heap/x", "Heap", "heap "}) {
    EXPECT_EQ(LookupProfile(unknown), nullptr) << unknown;
  }
}

TEST_F(ProfilesTest, CountsWhatEachHolds) {
  // Two separate looks at the live threads, equal only while none starts or ends between them. The
  // waiter has been joined and the parked thread stays, so the number holds still.
  EXPECT_EQ(LookupProfile("goroutine")->Count(), int64_t(internal::ThreadIds().size()));
  EXPECT_GE(LookupProfile("goroutine")->Count(), 2);
  // The added one is the main thread, which no call of StartThread has recorded.
  EXPECT_EQ(LookupProfile("threadcreate")->Count(), 1 + internal::ThreadsCreated());
  EXPECT_GE(LookupProfile("block")->Count(), 1);
  EXPECT_GE(LookupProfile("mutex")->Count(), 1);
  if (!tcmallocIsAllocator()) {
    EXPECT_EQ(LookupProfile("heap")->Count(), 0);
    EXPECT_EQ(LookupProfile("allocs")->Count(), 0);
  }
}

// Runs each profile through two readers: the test's own, which checks types and samples, and go
// tool pprof, which must accept the same bytes and print the expected function.
TEST_F(ProfilesTest, EveryProfileAtDebugZeroIsReadWholeByGoPprof) {
  const std::vector<std::string> heapTypes = {"alloc_objects/count", "alloc_space/bytes", "inuse_objects/count",
                                              "inuse_space/bytes"};
  const std::vector<std::string> contentionTypes = {"contentions/count", "delay/nanoseconds"};
  struct Case {
    const char* name;
    std::vector<std::string> sampleTypes;
    std::string defaultType;  // empty: the first
    const char* function;     // a function a sample must call, named in the profile; null: none in particular
  } cases[] = {
      {"allocs", heapTypes, "alloc_space", nullptr},
      {"block", contentionTypes, "", "contendedLockMarker"},
      {"goroutine", {"goroutine/count"}, "", "parkedForProfiles"},
      {"heap", heapTypes, "inuse_space", nullptr},
      {"mutex", contentionTypes, "", "contendedLockMarker"},
      {"threadcreate", {"threadcreate/count"}, "", "startParkedThread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string profile = written(c.name, 0);
    std::string error;
    std::optional<testing::ReadProfile> p = testing::ReadProfileProto(profile, &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->sampleTypes, c.sampleTypes);
    EXPECT_EQ(p->defaultSampleType, c.defaultType);
    if (c.function != nullptr) {
      // Index 0 is the first sample type, so for block and mutex this adds up contentions and not
      // their delay.
      EXPECT_GT(p->Total(0, [&](const testing::ReadSample& s) { return s.Calls(c.function); }), 0);
    }
    // The client reads it with nothing else at hand.
    testing::PprofRun run = testing::RunGoPprof(profile, "-traces");
    EXPECT_EQ(run.status, 0) << run.output;
    if (c.function != nullptr) {
      EXPECT_NE(run.output.find(c.function), std::string::npos) << run.output;
    }
  }
}

TEST_F(ProfilesTest, GoroutineSamplesAreLabelledWithTheThreadsNameAndState) {
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(written("goroutine", 0), &error);
  ASSERT_TRUE(p) << error;
  int parked = 0;
  for (const testing::ReadSample& s : p->samples) {
    // Threads are not grouped here: each has a sample of its own with the value 1, even when
    // stacks are equal.
    EXPECT_EQ(s.values, std::vector<int64_t>{1});
    EXPECT_EQ(s.labels.count("name"), 1u);
    EXPECT_EQ(s.labels.count("state"), 1u);
    if (s.labels.at("name") == "profiled-park") {
      ++parked;
      // The thread is blocked in its condition variable's wait, which the kernel reports as
      // sleeping.
      EXPECT_EQ(s.labels.at("state"), "sleeping");
      EXPECT_TRUE(s.Calls("parkedForProfiles"));
    }
  }
  EXPECT_EQ(parked, 1);
  EXPECT_EQ(int64_t(p->samples.size()), LookupProfile("goroutine")->Count());
}

// The threads each creating stack started, by its addresses.
std::map<std::vector<uint64_t>, int64_t> creationSamples(const std::string& profile) {
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(profile, &error);
  // Not an ASSERT, which can only be used in a function returning void; the empty map returned
  // below makes the caller's checks fail as well.
  EXPECT_TRUE(p) << error;
  std::map<std::vector<uint64_t>, int64_t> samples;
  if (!p) return samples;
  for (const testing::ReadSample& s : p->samples) {
    std::vector<uint64_t> stack;
    // Keyed by address and not by function name, so two calls on different lines of one function
    // remain two stacks.
    for (const testing::ReadLocation& l : s.locations) stack.push_back(l.address);
    samples[stack] += s.values.at(0);
  }
  return samples;
}

[[gnu::noinline]] void startThreadsFromOnePlace(int threads) {
  // The single call in the loop gives every thread the same creating stack. Each is joined before
  // the next starts, so they never pile up.
  for (int i = 0; i < threads; ++i) runtime::StartThread("one-place", [] {}).join();
}

// Compares the profile before and after starting 30 threads from one place. Counts are cumulative,
// so threads started by the set-up or by other tests are in both readings and cancel out.
TEST_F(ProfilesTest, ThreadCreateGroupsTheThreadsOfOneCreatingStack) {
  std::map<std::vector<uint64_t>, int64_t> before = creationSamples(written("threadcreate", 0));
  startThreadsFromOnePlace(30);
  std::map<std::vector<uint64_t>, int64_t> after = creationSamples(written("threadcreate", 0));
  int64_t total = 0, grown = 0;
  int changed = 0;
  for (const auto& [stack, count] : after) {
    total += count;
    // A stack not seen before counts from 0: a new group of 30 gives 30 - 0 = 30, and one that
    // went from 30 to 60 gives 30 as well.
    int64_t was = before.count(stack) != 0 ? before[stack] : 0;
    if (count != was) {
      ++changed;
      EXPECT_EQ(count - was, 30);
      grown = count;
    }
  }
  EXPECT_EQ(changed, 1) << "one sample for the one creating stack";
  EXPECT_EQ(total, LookupProfile("threadcreate")->Count());
  // The empty key stands for a sample without locations. Were it missing, the lookup would insert
  // a 0 and the check would fail. It comes after the loop, so such an entry cannot disturb the
  // totals.
  EXPECT_EQ(after[{}], 1) << "the main thread, whose creation has no stack";
  std::string text = written("threadcreate", 1);
  std::string totalLine = "threadcreate profile: total ";
  totalLine += std::to_string(LookupProfile("threadcreate")->Count());
  totalLine += '\n';
  EXPECT_NE(text.find(totalLine), std::string::npos) << text;
  // The newline ties the count to the start of a line: with grown at 30, a group of 130 does not
  // match.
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
  // A tid of 0 means that the snapshot held no thread of that name, and the header built from it
  // would be meaningless.
  ASSERT_NE(parkedTid, 0);
  std::string parkedHeader = "thread " + std::to_string(parkedTid) + " [profiled-park] ";
  std::string noSamples = tcmallocIsAllocator()
                              ? "MALLOC:"
                              : "# no samples: the allocator is glibc's malloc; for samples link the program "
                                "with cliframe::heap, build with -DCLIFRAME_TCMALLOC=ON or run with "
                                "LD_PRELOAD=libtcmalloc.so.4, with TCMALLOC_SAMPLE_PARAMETER=524288 in the "
                                "environment\n";
  std::string statistics = tcmallocIsAllocator() ? "MALLOC:" : "mallinfo2";
  // The goroutine text at debug 2 must also hold the stack of the thread running this test.
  // GoogleTest builds the class of the test body from the suite and test names, which is where
  // that third string comes from.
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
  // The heap profiles are not compared, as their text carries allocator statistics that can change
  // between two writes.
  for (const char* name : {"block", "mutex", "threadcreate"}) EXPECT_EQ(written(name, 2), written(name, 1)) << name;
  EXPECT_NE(written("goroutine", 2), written("goroutine", 1));
}

// Without libdw the readable forms are still written, their stacks as bare
// addresses, with a line that says why.
TEST_F(ProfilesTest, ReadableTextWithoutLibdwSaysWhyItNamesNoFunctions) {
  std::string statistics = tcmallocIsAllocator() ? "MALLOC:" : "mallinfo2";
  // Names a library that does not exist, so that loading it fails as on a machine without libdw.
  // The setting is global to the process and must be put back before other tests need names.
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
  // All texts are collected first and checked only after the real library name is back, so no
  // check runs with the replaced one.
  for (Case& c : cases) c.text = written(c.name, c.debug);
  internal::SetSymbolizerSoname(internal::kSymbolizerSoname);

  // The end is the dynamic loader's own message, cut before the system's reason for the failure.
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

// Whether the page that holds p is in memory; true when it cannot be told.
bool pageResident(const void* p) {
  // mincore accepts only the start of a page, so the low bits are cleared below: with 4096-byte
  // pages, 0x5234 becomes 0x5000.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Starts as resident, so a failed call counts against RunGC and cannot make the test pass by
  // mistake.
  unsigned char in = 1;
  (void)mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1)), page, &in);
  return (in & 1) != 0;
}

// What RunGC gives back is the freed blocks' own pages: each block is
// asked about, so nothing else the process does in the meantime counts.
TEST_F(ProfilesTest, RunGCGivesBackThePagesOfFreedBlocks) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps its own memory";
#endif
  if (tcmallocIsAllocator()) GTEST_SKIP() << "glibc's malloc_trim";
  // 64 MiB in blocks of 4096 bytes makes 16384 blocks. Keeping one in sixteen leaves 1024 in place
  // and frees 15360.
  constexpr size_t kBlock = 4096, kBlocks = (64 << 20) / kBlock;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(new char[kBlock]);
    // Memory that was never written may have no page behind it, so each block is filled to make it
    // resident.
    std::memset(blocks.back().get(), 1, kBlock);
  }
  // Every sixteenth block stays, so that the freed ones lie in holes that
  // malloc cannot trim on its own from the top of the heap. The middle of
  // each freed block stands for its pages.
  std::vector<const char*> freed;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i % 16 == 0) continue;
    // Kept only as an address to ask the kernel about; nothing reads through it once the block is
    // freed.
    freed.push_back(blocks[i].get() + kBlock / 2);
    blocks[i].reset();
  }
  auto resident = [&] { return std::count_if(freed.begin(), freed.end(), pageResident); };
  ptrdiff_t before = resident();
  // More than 7680 of the 15360 must still be resident here, or malloc has given them back by
  // itself and the check after RunGC, fewer than 3840, would prove nothing.
  ASSERT_GT(before, ptrdiff_t(freed.size() / 2)) << "of " << freed.size() << " freed blocks, in memory before RunGC";
  RunGC();
  EXPECT_LT(resident(), ptrdiff_t(freed.size() / 4)) << "of " << freed.size() << " freed blocks, still in memory";
}

// Allocations that stay alive, made in a function of their own.
[[gnu::noinline]] std::vector<std::unique_ptr<char[]>> allocateForHeapMarker() {
  std::vector<std::unique_ptr<char[]>> blocks;
  // 4000 blocks of 10000 bytes are 40,000,000 bytes. The returned vector owns them, so the caller
  // must hold it until the profile is written.
  for (int i = 0; i < 4000; ++i) blocks.emplace_back(new char[10000]);
  return blocks;
}

// Run by its own CTest entry with tcmalloc preloaded and sampling on.
TEST_F(ProfilesTest, HeapSamplesLiveAllocationsUnderTcmalloc) {
  if (!tcmallocIsAllocator()) GTEST_SKIP() << "needs LD_PRELOAD=libtcmalloc.so.4 and CLIFRAME_EXPECT_TCMALLOC=1";
  auto blocks = allocateForHeapMarker();
  EXPECT_GT(LookupProfile("heap")->Count(), 0);
  std::string heap = written("heap", 0);
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(heap, &error);
  ASSERT_TRUE(p) << error;
  // The value comes from TCMALLOC_SAMPLE_PARAMETER, so the test's environment must set exactly
  // 524288.
  EXPECT_EQ(p->period, 524288) << "the sampling rate";
  // 40 MB live: sampled one in 512 KiB and scaled back up, about that much.
  int64_t inuse = p->Total(3, [](const testing::ReadSample& s) { return s.Calls("allocateForHeapMarker"); });
  // Half and double the true 40,000,000. At one sample in 524288 bytes only about 76 are expected,
  // so the scaled estimate varies from run to run.
  EXPECT_GT(inuse, 20'000'000);
  EXPECT_LT(inuse, 80'000'000);
  testing::PprofRun run = testing::RunGoPprof(heap, "-traces");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("allocateForHeapMarker"), std::string::npos) << run.output;
  EXPECT_NE(written("allocs", 1).find("allocateForHeapMarker"), std::string::npos);
}

}  // namespace
}  // namespace cliframe::prof
