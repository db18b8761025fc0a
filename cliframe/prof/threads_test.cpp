#include "cliframe/prof/threads.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "cliframe/prof/internal/threads/thread_registry.hpp"

namespace cliframe::prof {
namespace {

std::string nameSeenInside(const std::string& name) {
  char seen[64] = {};
  std::thread thread = runtime::StartThread(name, [&] { pthread_getname_np(pthread_self(), seen, sizeof seen); });
  thread.join();
  return seen;
}

TEST(StartThreadTest, NamesTheThreadCuttingLongNamesToWhatTheKernelKeeps) {
  EXPECT_EQ(nameSeenInside("worker"), "worker");
  EXPECT_EQ(nameSeenInside("a-very-long-thread-name"), "a-very-long-thr");
}

// A chain of links threads, each started by the one before from inside its
// body. All but the first are started from the very same place: the same
// instructions on a thread's stack of the same shape, whatever the compiler
// inlines or unrolls. The first one is started from the caller's place.
void startChain(int links) {
  if (links == 0) return;
  runtime::StartThread("grouped", [links] { startChain(links - 1); }).join();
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
  startChain(21);
  EXPECT_EQ(internal::ThreadsCreated(), before + 21);
  std::map<std::vector<uintptr_t>, int64_t> counts = creationCounts();
  int64_t total = 0;
  std::multiset<int64_t> grown;
  for (const auto& [stack, count] : counts) {
    total += count;
    int64_t was = countsBefore.count(stack) != 0 ? countsBefore[stack] : 0;
    if (count != was) grown.insert(count - was);
  }
  EXPECT_EQ(grown, (std::multiset<int64_t>{1, 20})) << "the 20 threads of the chain's place in one group, the first apart";
  EXPECT_EQ(total, internal::ThreadsCreated());
}

}  // namespace
}  // namespace cliframe::prof
