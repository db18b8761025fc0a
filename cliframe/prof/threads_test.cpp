#include "cliframe/prof/threads.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>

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

// Started from one place, so that every thread has the same creating stack.
void startAndJoin(int threads) {
  for (int i = 0; i < threads; ++i) StartThread("grouped", [] {}).join();
}

TEST(StartThreadTest, CountsThreadsFromOnePlaceInOneGroup) {
  int64_t before = internal::ThreadsCreated();
  size_t groupsBefore = internal::ThreadCreationGroups().size();
  for (int round = 0; round < 2; ++round) startAndJoin(10);
  EXPECT_EQ(internal::ThreadsCreated(), before + 20);
  std::vector<internal::CreationGroup> groups = internal::ThreadCreationGroups();
  EXPECT_EQ(groups.size(), groupsBefore + 1);
  int64_t total = 0, largest = 0;
  for (const internal::CreationGroup& group : groups) {
    EXPECT_FALSE(group.stack.empty());
    total += group.count;
    largest = std::max(largest, group.count);
  }
  EXPECT_EQ(total, internal::ThreadsCreated());
  EXPECT_GE(largest, 20);
}

}  // namespace
}  // namespace cliframe::prof
