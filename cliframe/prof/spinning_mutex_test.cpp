#include "cliframe/prof/spinning_mutex.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "cliframe/prof/rates.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"

namespace cliframe::prof {
namespace {

TEST(SpinningMutexTest, ExcludesAndHandsOverWhetherWaitersSpinOrSleep) {
  testing::RatesSaver saver;
  SpinningMutex mu;
  long counter = 0;  // guarded by mu, deliberately not atomic
  constexpr int kThreads = 4, kRounds = 20000;
  // Profiling off, then on: then the waiters record under the lock they
  // just took.
  for (int64_t rate : {0, 1}) {
    SetBlockProfileRate(rate);
    SetMutexProfileFraction(rate);
    // Short holds, passed on while the waiters spin, then holds long enough
    // that the waiters run out of spins and sleep until they are woken.
    for (auto hold : {std::chrono::microseconds(0), std::chrono::microseconds(2000)}) {
      counter = 0;
      int rounds = hold.count() == 0 ? kRounds : 10;
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
          for (int i = 0; i < rounds; ++i) {
            std::lock_guard lock(mu);
            long seen = counter;
            if (hold.count() != 0) std::this_thread::sleep_for(hold);
            counter = seen + 1;
          }
        });
      }
      for (auto& thread : threads) thread.join();
      EXPECT_EQ(counter, long(kThreads) * rounds) << "rate " << rate << ", hold " << hold.count() << "us";
    }
  }
}

}  // namespace
}  // namespace cliframe::prof
