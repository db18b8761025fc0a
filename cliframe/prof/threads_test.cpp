#include "cliframe/prof/threads.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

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

TEST(StartThreadTest, RecordsTheCreatingStack) {
  size_t before = internal::ThreadCreationStacks().size();
  bool ran = false;
  StartThread("recorded", [&] { ran = true; }).join();
  auto stacks = internal::ThreadCreationStacks();
  EXPECT_TRUE(ran);
  ASSERT_EQ(stacks.size(), before + 1);
  EXPECT_FALSE(stacks.back().empty());
}

}  // namespace
}  // namespace cliframe::prof
