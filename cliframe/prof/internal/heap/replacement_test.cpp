// The malloc and operator new families of cliframe::heap, in a program
// that links it: what they serve, and the heap profiles made of them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/prof/heap_sampling.hpp"
#include "cliframe/prof/internal/heap/sampler.hpp"
#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"

namespace cliframe::prof {
namespace {

namespace heap = internal::heap;

std::string written(std::string_view name, int debug) {
  std::string text;
  Error err = LookupProfile(name)->WriteTo([&](std::string_view piece) { text.append(piece); }, debug);
  EXPECT_FALSE(err) << err.message();
  return text;
}

bool underTcmalloc() { return std::getenv("CLIFRAME_EXPECT_TCMALLOC") != nullptr; }

// Puts the sampling rate back as it was.
class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (underTcmalloc()) GTEST_SKIP() << "tcmalloc serves the allocations";
    rate_ = HeapSampleRate();
  }
  void TearDown() override {
    if (!underTcmalloc()) SetHeapSampleRate(rate_);
  }

 private:
  int64_t rate_ = 0;
};

// The blocks kept live, of sizes known in advance.
std::vector<std::unique_ptr<char[]>> live;

constexpr size_t sizeOf(size_t i) { return 1000 + (i * 7919) % 19000; }

[[gnu::noinline]] int64_t keepLive(size_t blocks) {
  int64_t bytes = 0;
  for (size_t i = 0; i < blocks; ++i) {
    live.emplace_back(new char[sizeOf(i)]);
    bytes += int64_t(sizeOf(i));
  }
  asm volatile("" ::: "memory");
  return bytes;
}

[[gnu::noinline]] int64_t allocateAndFree(size_t blocks) {
  int64_t bytes = 0;
  for (size_t i = 0; i < blocks; ++i) {
    void* p = std::malloc(sizeOf(i + 3));
    asm volatile("" : : "r"(p) : "memory");
    std::free(p);
    bytes += int64_t(sizeOf(i + 3));
  }
  return bytes;
}

// About 260 MB live, some 4,000 samples at one per 64 KiB: the in-use
// profile holds the live bytes within the sampling error, the freed ones
// not at all, and the allocation profile both. (At the default 512 KiB
// the block counts, weighted up to 500 times for the smallest blocks,
// stray by 5.6% at one standard deviation, and the 15% bound failed 4
// runs in 300; here every bound is past seven.)
TEST_F(HeapTest, ProfilesAttributeLiveAndFreedBytesToTheirFunctions) {
  SetHeapSampleRate(64 * 1024);
  live.reserve(30'000);
  int64_t liveBytes = keepLive(26'000);
  int64_t freedBytes = allocateAndFree(26'000);
  ASSERT_GT(liveBytes, 250'000'000);
  EXPECT_EQ(heap::CurrentAllocator(), heap::Allocator::kSampled);

  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(written("heap", 0), &error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->period, 64 * 1024);
  EXPECT_EQ(p->defaultSampleType, "inuse_space");
  auto in = [](const char* function) { return [=](const testing::ReadSample& s) { return s.Calls(function); }; };
  EXPECT_NEAR(double(p->Total(3, in("keepLive"))), double(liveBytes), 0.15 * double(liveBytes));
  EXPECT_NEAR(double(p->Total(1, in("keepLive"))), double(liveBytes), 0.15 * double(liveBytes));
  EXPECT_NEAR(double(p->Total(2, in("keepLive"))), 26'000, 0.15 * 26'000);
  EXPECT_EQ(p->Total(3, in("allocateAndFree")), 0) << "freed blocks leave the in-use profile";
  EXPECT_EQ(p->Total(2, in("allocateAndFree")), 0);
  EXPECT_NEAR(double(p->Total(1, in("allocateAndFree"))), double(freedBytes), 0.15 * double(freedBytes));
  EXPECT_NEAR(double(p->Total(0, in("allocateAndFree"))), 26'000, 0.15 * 26'000);
  EXPECT_GT(LookupProfile("heap")->Count(), 1);

  std::string text = written("heap", 1);
  EXPECT_NE(text.find("keepLive"), std::string::npos) << text;
  EXPECT_NE(text.find("# sampled by cliframe::heap every 65536 bytes on average"), std::string::npos) << text;
  EXPECT_EQ(text.find("allocateAndFree"), text.rfind("allocateAndFree")) << "one stack, named once";
  live.clear();
  live.shrink_to_fit();
}

// Every form, each block freed by its own function, at a rate that
// samples all and at the default. Run under valgrind's memcheck too.
TEST_F(HeapTest, EveryFormServesAndFreesItsBlocks) {
  for (int64_t rate : {int64_t(1), int64_t(512 * 1024)}) {
    SCOPED_TRACE(rate);
    SetHeapSampleRate(rate);
    auto check = [](void* p, size_t size, size_t align) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
      EXPECT_GE(malloc_usable_size(p), size);
      std::memset(p, 0x5a, size);
    };
    for (size_t size : {size_t(1), size_t(24), size_t(1000), size_t(100'000), size_t(2) << 20}) {
      SCOPED_TRACE(size);
      void* m = std::malloc(size);
      check(m, size, 16);
      m = std::realloc(m, size * 3);
      check(m, size * 3, 16);
      m = reallocarray(m, size, 2);
      EXPECT_EQ(static_cast<unsigned char*>(m)[size - 1], 0x5a) << "realloc keeps the contents";
      std::free(m);
      auto* c = static_cast<unsigned char*>(std::calloc(size, 1));
      ASSERT_NE(c, nullptr);
      for (size_t i = 0; i < size; i += 61) ASSERT_EQ(c[i], 0);
      std::free(c);
      void* a = nullptr;
      ASSERT_EQ(posix_memalign(&a, 256, size), 0);
      check(a, size, 256);
      std::free(a);
      void* b = aligned_alloc(64, size);
      check(b, size, 64);
      std::free(b);
      void* d = memalign(4096, size);
      check(d, size, 4096);
      std::free(d);
      void* v = valloc(size);
      check(v, size, size_t(getpagesize()));
      std::free(v);
      if (std::getenv("CLIFRAME_UNDER_MEMCHECK") == nullptr) {  // which stops the program at pvalloc
        void* pv = pvalloc(size);
        check(pv, size, size_t(getpagesize()));
        std::free(pv);
      }
      auto* n = new char[size];
      check(n, size, 16);
      delete[] n;
      auto* o = static_cast<char*>(::operator new(size));
      check(o, size, 16);
      ::operator delete(o, size);
      auto* t = static_cast<char*>(::operator new(size, std::nothrow));
      check(t, size, 16);
      ::operator delete(t, std::nothrow);
      auto* ta = new (std::nothrow) char[size];
      check(ta, size, 16);
      ::operator delete[](ta, std::nothrow);
      void* al = ::operator new(size, std::align_val_t(512));
      check(al, size, 512);
      ::operator delete(al, size, std::align_val_t(512));
      void* ala = ::operator new[](size, std::align_val_t(128));
      check(ala, size, 128);
      ::operator delete[](ala, std::align_val_t(128));
      void* aln = ::operator new(size, std::align_val_t(8192), std::nothrow);
      check(aln, size, 8192);
      ::operator delete(aln, std::align_val_t(8192), std::nothrow);
    }
    EXPECT_EQ(std::realloc(std::malloc(10), 0), nullptr) << "glibc's realloc to 0 frees";
    volatile size_t half = SIZE_MAX / 2;  // unknown to the compiler, which would warn
    EXPECT_EQ(reallocarray(nullptr, half, 3), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(std::calloc(half, 3), nullptr);
    void* unused = nullptr;
    EXPECT_EQ(posix_memalign(&unused, 24, 10), EINVAL);
    EXPECT_EQ(::operator new(half, std::nothrow), nullptr);
    EXPECT_THROW((void)::operator new[](half), std::bad_alloc);
    EXPECT_EQ(malloc_usable_size(nullptr), 0u);
  }
}

[[gnu::noinline]] int* allocateForAnotherThread(int value) { return new int[64]{value}; }

// Blocks allocated on one thread and freed on another, every one sampled:
// the counts are exact, and none is left in use.
TEST_F(HeapTest, BlocksCrossThreads) {
  SetHeapSampleRate(1);
  constexpr int kThreads = 4, kBlocks = 5000;
  std::mutex mutex;
  std::vector<int*> handed;
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBlocks; ++i) {
        int* p = allocateForAnotherThread(t);
        std::lock_guard lock(mutex);
        handed.push_back(p);
      }
      ++made;
      // Frees what the others made, as it comes.
      for (;;) {
        int* p = nullptr;
        {
          std::lock_guard lock(mutex);
          if (handed.empty() && made == kThreads) return;
          if (!handed.empty() && handed.back()[0] != t) {
            p = handed.back();
            handed.pop_back();
          } else if (!handed.empty() && made == kThreads) {
            p = handed.back();  // the last ones may all be its own
            handed.pop_back();
          }
        }
        if (p == nullptr) std::this_thread::yield();
        delete[] p;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::string error;
  std::optional<testing::ReadProfile> p = testing::ReadProfileProto(written("allocs", 0), &error);
  ASSERT_TRUE(p) << error;
  auto mine = [](const testing::ReadSample& s) { return s.Calls("allocateForAnotherThread"); };
  EXPECT_EQ(p->Total(0, mine), kThreads * kBlocks);
  EXPECT_EQ(p->Total(1, mine), int64_t(kThreads) * kBlocks * 64 * int64_t(sizeof(int)));
  EXPECT_EQ(p->Total(2, mine), 0);
  EXPECT_EQ(p->Total(3, mine), 0);
}

// A child forked while other threads sample goes on allocating, sampling
// and writing profiles.
TEST_F(HeapTest, ForkChildKeepsWorking) {
  SetHeapSampleRate(1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 3; ++t) {
    busy.emplace_back([&] {
      SetHeapSampleRate(1);
      while (!stop) delete[] new char[100 + size_t(t) * 1000];
    });
  }
  std::vector<pid_t> children;
  for (int round = 0; round < 5; ++round) {
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      std::vector<std::string> kept;
      for (int i = 0; i < 20'000; ++i) kept.emplace_back(size_t(50 + i % 500), 'x');
      kept.clear();
      std::string profile = written("heap", 0);
      _exit(profile.size() > 100 && heap::CurrentAllocator() == heap::Allocator::kSampled ? 0 : 3);
    }
    children.push_back(pid);
  }
  stop = true;
  for (std::thread& t : busy) t.join();
  for (pid_t pid : children) {
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "child " << pid << " hung";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Run by its own CTest entry with tcmalloc preloaded: every function
// forwards to it, nothing is sampled, and the heap profiles are its own.
TEST(HeapUnderTcmalloc, DefersToThePreloadedAllocator) {
  if (!underTcmalloc()) GTEST_SKIP() << "needs LD_PRELOAD=libtcmalloc.so.4 and CLIFRAME_EXPECT_TCMALLOC=1";
  EXPECT_EQ(heap::CurrentAllocator(), heap::Allocator::kDeferred);
  auto ownership = reinterpret_cast<int (*)(const void*)>(dlsym(RTLD_DEFAULT, "MallocExtension_GetOwnership"));
  ASSERT_NE(ownership, nullptr);
  constexpr int kOwned = 1;
  SetHeapSampleRate(1);
  for (size_t size : {size_t(10), size_t(5000), size_t(1) << 20}) {
    void* m = std::malloc(size);
    char* n = new char[size];
    void* a = nullptr;
    ASSERT_EQ(posix_memalign(&a, 4096, size), 0);
    for (void* p : {m, static_cast<void*>(n), a}) {
      EXPECT_FALSE(heap::InRegion(p));
      EXPECT_EQ(ownership(p), kOwned) << size;
    }
    std::free(m);
    delete[] n;
    std::free(a);
  }
  EXPECT_NE(written("heap", 1).find("MALLOC:"), std::string::npos) << "tcmalloc's statistics";
}

}  // namespace
}  // namespace cliframe::prof
