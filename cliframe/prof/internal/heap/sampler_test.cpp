#include "cliframe/prof/internal/heap/sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "cliframe/prof/internal/heap/stack_table.hpp"

namespace cliframe::prof::internal::heap {
namespace {

// Counted off the countdown and, when it runs out, sampled, as the
// replacement does.
void* allocate(size_t size, size_t align = 0, bool zero = false, uintptr_t caller = 0) {
  if (!CountdownExpired(size)) return nullptr;
  return SampleAllocation(size, align, zero, caller);
}

// Samples with this process's own allocations left to the allocator it
// has; puts the rate and the allocator back after.
class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rate_ = Rate();
    SetAllocator(Allocator::kSampled, nullptr);
    // The first sample makes the region and the table; a sample that
    // another thread takes meanwhile is skipped, so the threads below
    // start after it.
    SetRate(1);
    void* first = allocate(64);
    ASSERT_NE(first, nullptr);
    FreeSampled(first);
  }
  void TearDown() override {
    SetAllocator(Allocator::kUnknown, nullptr);
    SetRate(rate_);
  }

  struct Totals {
    int64_t allocObjects = 0, allocBytes = 0, inuseObjects = 0, inuseBytes = 0;
  };
  static Totals totals() {
    Totals t;
    for (const StackEntry& e : StackEntries()) {
      t.allocObjects += e.allocObjects.load();
      t.allocBytes += e.allocBytes.load();
      t.inuseObjects += e.inuseObjects.load();
      t.inuseBytes += e.inuseBytes.load();
    }
    return t;
  }

 private:
  int64_t rate_ = 0;
};

// An allocation of s bytes is sampled with the chance 1 - e^(-s/rate),
// whatever the sizes around it; rate 1 samples all, 0 none.
TEST_F(SamplerTest, CountdownSamplesWithTheExpectedChance) {
  struct Case {
    int64_t rate;
    size_t size;
    int allocations;
  } cases[] = {
      {100'000, 1000, 200'000}, {100'000, 50'000, 20'000}, {4096, 16, 1'000'000}, {1, 1, 1000}, {0, 1000, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SetRate(c.rate);
    int sampled = 0;
    for (int i = 0; i < c.allocations; ++i) sampled += CountdownExpired(c.size) && NextSample(c.size);
    double chance = c.rate == 0 ? 0 : c.rate == 1 ? 1 : -std::expm1(-double(c.size) / double(c.rate));
    double expected = chance * c.allocations;
    EXPECT_NEAR(sampled, expected, expected * 0.1 + 0.5);
  }
}

TEST_F(SamplerTest, WeightScalesASampleToWhatItStandsFor) {
  Weight w = WeightOf(1000, 100'000);
  EXPECT_NEAR(w.bytes, 1000 / (1 - std::exp(-0.01)), 1e-6);
  EXPECT_NEAR(w.objects, 1 / (1 - std::exp(-0.01)), 1e-9);
  w = WeightOf(10'000'000, 512 * 1024);
  EXPECT_NEAR(w.bytes, 10'000'000, 1) << "a block far larger than the rate stands for itself";
  w = WeightOf(77, 1);
  EXPECT_EQ(w.bytes, 77);
  EXPECT_EQ(w.objects, 1);
}

[[gnu::noinline]] void* sampleFromHere(size_t size) {
  void* p = allocate(size, 0, false, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  asm volatile("" ::: "memory");  // keeps the call from being a jump
  return p;
}

[[gnu::noinline]] void* callerOfTheSample() {
  void* p = sampleFromHere(1000);
  asm volatile("" ::: "memory");
  return p;
}

// Blocks of every class, aligned as asked, zeroed when asked even on reuse,
// told apart from other memory, their stacks from the caller outward.
TEST_F(SamplerTest, RegionServesAlignedZeroedBlocksAndTheStackStartsAtTheCaller) {
  SetRate(1);
  Totals before = totals();
  for (size_t size : {size_t(1), size_t(31), size_t(32), size_t(100), size_t(4000), size_t(70'000), size_t(3) << 20}) {
    for (size_t align : {size_t(0), size_t(64), size_t(4096)}) {
      SCOPED_TRACE(std::to_string(size) + " aligned to " + std::to_string(align));
      void* p = allocate(size, align);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(InRegion(p));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align == 0 ? 16 : align), 0u);
      EXPECT_GE(RegionUsableSize(p), size);
      EXPECT_EQ(SampledSize(p), size);
      std::memset(p, 0xab, size);
      FreeSampled(p);
      auto* q = static_cast<unsigned char*>(allocate(size, align, /*zero=*/true));
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q, p) << "the freed slot comes back first";
      for (size_t i = 0; i < size; i += 97) ASSERT_EQ(q[i], 0) << i;
      FreeSampled(q);
    }
  }
  int local = 0;
  EXPECT_FALSE(InRegion(&local));
  std::vector<char> other(10);
  EXPECT_FALSE(InRegion(other.data()));
  EXPECT_EQ(allocate(100, 8192), nullptr) << "aligned beyond any slot";

  void* p = callerOfTheSample();
  ASSERT_NE(p, nullptr);
  const StackEntry& entry = StackAt(HeaderOf(p)->stack);
  ASSERT_GT(entry.depth, 1u);
  std::vector<uintptr_t> stack(entry.frames, entry.frames + entry.depth);
  // The first frame returns into the caller, past its call of sampleFromHere.
  auto caller = reinterpret_cast<uintptr_t>(&callerOfTheSample);
  EXPECT_GT(stack[0], caller);
  EXPECT_LT(stack[0], caller + 200);
  FreeSampled(p);

  Totals after = totals();
  EXPECT_EQ(after.inuseObjects, before.inuseObjects);
  EXPECT_EQ(after.inuseBytes, before.inuseBytes);
  EXPECT_EQ(after.allocObjects - before.allocObjects, (7 * 3 * 2 + 1) * kObjectUnits);
}

// Threads sample and free each other's blocks: the counts come out whole,
// nothing is served twice and every block keeps what its writer wrote.
TEST_F(SamplerTest, BlocksFreedOnOtherThreads) {
  constexpr int kThreads = 6, kBlocks = 4000;
  Totals before = totals();
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::deque<std::pair<unsigned char*, size_t>>> inbox(kThreads);
  std::atomic<int64_t> bytes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SetRate(1);
      for (int i = 0; i < kBlocks; ++i) {
        size_t size = 16 + size_t(i * 37 + t) % 3000;
        auto* p = static_cast<unsigned char*>(allocate(size, i % 5 == 0 ? 256 : 0));
        ASSERT_NE(p, nullptr);
        std::memset(p, t + 1, size);
        bytes += int64_t(size);
        std::lock_guard lock(mutex);
        inbox[(t + 1) % kThreads].emplace_back(p, size);
        ready.notify_all();
      }
      for (int i = 0; i < kBlocks; ++i) {
        std::pair<unsigned char*, size_t> block;
        {
          std::unique_lock lock(mutex);
          ready.wait(lock, [&] { return !inbox[t].empty(); });
          block = inbox[t].front();
          inbox[t].pop_front();
        }
        unsigned char writer = static_cast<unsigned char>((t + kThreads - 1) % kThreads + 1);
        ASSERT_EQ(block.first[0], writer);
        ASSERT_EQ(block.first[block.second - 1], writer);
        FreeSampled(block.first);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  Totals after = totals();
  EXPECT_EQ(after.allocObjects - before.allocObjects, int64_t(kThreads) * kBlocks * kObjectUnits);
  EXPECT_EQ(after.allocBytes - before.allocBytes, bytes.load());
  EXPECT_EQ(after.inuseObjects, before.inuseObjects);
  EXPECT_EQ(after.inuseBytes, before.inuseBytes);
}

// An allocation the sampler does not serve pauses the countdown instead.
TEST_F(SamplerTest, NothingIsSampledForAnotherAllocator) {
  SetRate(1);
  SetAllocator(Allocator::kDeferred, nullptr);
  EXPECT_EQ(allocate(100), nullptr);
  EXPECT_FALSE(CountdownExpired(100)) << "paused";
}

}  // namespace
}  // namespace cliframe::prof::internal::heap
