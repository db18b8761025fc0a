#include "cliframe/prof/threads.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <map>

#include "cliframe/prof/internal/thread_registry.hpp"

namespace cliframe::prof {
namespace {

std::string nameSeenInside(const std::string& name) {
  char seen[64] = {};
  std::thread thread = StartThread(name, [&] { pthread_getname_np(pthread_self(), seen, sizeof seen); });
  thread.join();
  return seen;
}

TEST(StartThreadTest, NamesTheThreadCuttingLongNamesToWhatTheKernelKeeps) {
  EXPECT_EQ(nameSeenInside("worker"), "worker");
  EXPECT_EQ(nameSeenInside("a-very-long-thread-name"), "a-very-long-thr");
}

// Started from one place, so that every thread has the same creating stack
// (kept out of line: inlined into a loop the compiler unrolls, one place
// would become several).
[[gnu::noinline]] void startAndJoin(int threads) {
  for (int i = 0; i < threads; ++i) StartThread("grouped", [] {}).join();
}

std::map<std::vector<uintptr_t>, int64_t> creationCounts() {
  std::map<std::vector<uintptr_t>, int64_t> counts;
  for (internal::CreationGroup& group : internal::ThreadCreationGroups()) {
    EXPECT_FALSE(group.stack.empty());
    EXPECT_TRUE(counts.emplace(std::move(group.stack), group.count).second) << "a stack listed twice";
  }
  return counts;
}

TEST(StartThreadTest, CountsThreadsFromOnePlaceInOneGroup) {
  int64_t before = internal::ThreadsCreated();
  std::map<std::vector<uintptr_t>, int64_t> countsBefore = creationCounts();
  volatile int rounds = 2;  // a count the compiler cannot unroll the loop by
  for (int round = 0; round < rounds; ++round) startAndJoin(10);
  EXPECT_EQ(internal::ThreadsCreated(), before + 20);
  std::map<std::vector<uintptr_t>, int64_t> counts = creationCounts();
  int64_t total = 0, changed = 0;
  for (const auto& [stack, count] : counts) {
    total += count;
    int64_t was = countsBefore.count(stack) != 0 ? countsBefore[stack] : 0;
    if (count != was) {
      ++changed;
      EXPECT_EQ(count - was, 20);
    }
  }
  EXPECT_EQ(changed, 1) << "the threads of one place in one group";
  EXPECT_EQ(total, internal::ThreadsCreated());
}

}  // namespace
}  // namespace cliframe::prof
