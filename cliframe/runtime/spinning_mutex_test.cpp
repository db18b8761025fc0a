#include "cliframe/runtime/spinning_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "cliframe/prof/rates.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"

namespace cliframe::runtime {
namespace {

TEST(SpinningMutexTest, ExcludesAndHandsOverWhetherWaitersSpinOrSleep) {
  prof::testing::RatesSaver saver;
  struct {
    SpinningMutex mu;
    long counter CLIFRAME_GUARDED_BY(mu) = 0;  // deliberately not atomic
  } s;
  auto counted = [&] {
    LockGuard lock(s.mu);
    return s.counter;
  };
  constexpr int kThreads = 4, kRounds = 20000;
  // Profiling off, then on: then the waiters record under the lock they
  // just took.
  for (int64_t rate : {0, 1}) {
    prof::SetBlockProfileRate(rate);
    prof::SetMutexProfileFraction(rate);
    // Short holds, passed on while the waiters spin, then holds long enough
    // that the waiters run out of spins and sleep until they are woken.
    for (auto hold : {std::chrono::microseconds(0), std::chrono::microseconds(2000)}) {
      {
        LockGuard lock(s.mu);
        s.counter = 0;
      }
      int rounds = hold.count() == 0 ? kRounds : 10;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
          for (int i = 0; i < rounds; ++i) {
            LockGuard lock(s.mu);
            long seen = s.counter;
            if (hold.count() != 0) std::this_thread::sleep_for(hold);
            s.counter = seen + 1;
          }
        });
      }
      for (auto& thread : threads) thread.join();
      EXPECT_EQ(counted(), long(kThreads) * rounds) << "rate " << rate << ", hold " << hold.count() << "us";
    }
  }
}

}  // namespace
}  // namespace cliframe::runtime
