#include "cliframe/prof/contention.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "cliframe/runtime/mutex.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/runtime/shared_mutex.hpp"
#include "cliframe/runtime/spinning_mutex.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"

namespace cliframe::prof {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs wait() from a frame of its own; *site gets the return address into
// the caller, a frame that the recorded stack of the wait must hold.
[[gnu::noinline]] void waitFrom(const std::function<void()>& wait, uintptr_t* site) {
  *site = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  wait();
  asm volatile("" ::: "memory");  // keeps this frame: no tail call
}

// A lock under test: hold() and release() on the test's thread, wait() and
// done() (which releases what wait() took) on a second one.
struct Locking {
  std::string name;
  std::function<void()> hold, release, wait, done;
};

struct Contention {
  uintptr_t site = 0;          // the waiting frame
  Clock::duration waited{};    // how long wait() took, as the waiter saw it
};

// Holds the lock while a second thread waits for it for some tens of
// milliseconds.
Contention contend(const Locking& locking) {
  Contention result;
  locking.hold();
  std::atomic<bool> started{false};
  std::thread waiter([&] {
    started = true;
    auto start = Clock::now();
    waitFrom(locking.wait, &result.site);
    result.waited = Clock::now() - start;
    locking.done();
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(30ms);
  locking.release();
  waiter.join();
  return result;
}

struct Totals {
  int64_t count = 0, delayNanos = 0;
};

// What the records whose stack holds site add up to.
Totals at(const std::vector<ContentionRecord>& records, uintptr_t site) {
  Totals totals;
  for (const ContentionRecord& r : records) {
    if (std::find(r.stack.begin(), r.stack.end(), site) == r.stack.end()) continue;
    totals.count += r.count;
    totals.delayNanos += r.delayNanos;
  }
  return totals;
}

Totals all(const std::vector<ContentionRecord>& records) {
  Totals totals;
  for (const ContentionRecord& r : records) {
    totals.count += r.count;
    totals.delayNanos += r.delayNanos;
  }
  return totals;
}

// Every instrumented lock, each as the waiter meets it.
std::vector<Locking> lockings() {
  static runtime::Mutex mutex;
  static runtime::SpinningMutex spinning;
  static runtime::SharedMutex shared;
  // Each function takes or drops the lock, and says so for the analysis.
  return {
      {"Mutex", []() CLIFRAME_ACQUIRE(mutex) { mutex.lock(); }, []() CLIFRAME_RELEASE(mutex) { mutex.unlock(); },
       []() CLIFRAME_ACQUIRE(mutex) { mutex.lock(); }, []() CLIFRAME_RELEASE(mutex) { mutex.unlock(); }},
      {"SpinningMutex", []() CLIFRAME_ACQUIRE(spinning) { spinning.lock(); },
       []() CLIFRAME_RELEASE(spinning) { spinning.unlock(); }, []() CLIFRAME_ACQUIRE(spinning) { spinning.lock(); },
       []() CLIFRAME_RELEASE(spinning) { spinning.unlock(); }},
      {"SharedMutex exclusive", []() CLIFRAME_ACQUIRE(shared) { shared.lock(); },
       []() CLIFRAME_RELEASE(shared) { shared.unlock(); }, []() CLIFRAME_ACQUIRE(shared) { shared.lock(); },
       []() CLIFRAME_RELEASE(shared) { shared.unlock(); }},
      {"SharedMutex shared", []() CLIFRAME_ACQUIRE(shared) { shared.lock(); },
       []() CLIFRAME_RELEASE(shared) { shared.unlock(); },
       []() CLIFRAME_ACQUIRE_SHARED(shared) { shared.lock_shared(); },
       []() CLIFRAME_RELEASE_SHARED(shared) { shared.unlock_shared(); }},
  };
}

TEST(ContentionTest, ContendedLocksRecordTheWaitingStackInBothProfiles) {
  testing::RatesSaver saver;
  SetBlockProfileRate(1);
  SetMutexProfileFraction(1);
  for (const Locking& locking : lockings()) {
    SCOPED_TRACE(locking.name);
    // The waiter normally blocks at once; on a loaded machine it may come
    // late and find the lock free, so it gets a few chances.
    bool contended = false;
    for (int attempt = 0; attempt < 5 && !contended; ++attempt) {
      auto blockBefore = BlockRecords(), mutexBefore = MutexRecords();
      Contention c = contend(locking);
      if (c.waited < 5ms) continue;
      Totals block = at(BlockRecords(), c.site), mutex = at(MutexRecords(), c.site);
      Totals blockWas = at(blockBefore, c.site), mutexWas = at(mutexBefore, c.site);
      EXPECT_EQ(block.count, blockWas.count + 1);
      EXPECT_EQ(mutex.count, mutexWas.count + 1);
      int64_t waited = std::chrono::nanoseconds(c.waited).count();
      for (int64_t delay : {block.delayNanos - blockWas.delayNanos, mutex.delayNanos - mutexWas.delayNanos}) {
        EXPECT_GT(delay, waited / 2);
        EXPECT_LE(delay, waited);
      }
      contended = true;
    }
    EXPECT_TRUE(contended) << "the waiter never had to wait";
  }
}

TEST(ContentionTest, NothingIsRecordedWithBothRatesOff) {
  testing::RatesSaver saver;
  SetBlockProfileRate(0);
  SetMutexProfileFraction(0);
  Totals block = all(BlockRecords()), mutex = all(MutexRecords());
  for (const Locking& locking : lockings()) (void)contend(locking);
  EXPECT_EQ(all(BlockRecords()).count, block.count);
  EXPECT_EQ(all(MutexRecords()).count, mutex.count);
}

TEST(ContentionTest, EachProfileFollowsItsOwnRate) {
  testing::RatesSaver saver;
  runtime::Mutex mu;
  Locking locking{"Mutex", [&]() CLIFRAME_ACQUIRE(mu) { mu.lock(); }, [&]() CLIFRAME_RELEASE(mu) { mu.unlock(); },
                  [&]() CLIFRAME_ACQUIRE(mu) { mu.lock(); }, [&]() CLIFRAME_RELEASE(mu) { mu.unlock(); }};
  struct Case {
    int64_t block, fraction;
  };
  for (Case c : {Case{1, 0}, Case{0, 1}}) {
    SCOPED_TRACE(std::to_string(c.block) + " " + std::to_string(c.fraction));
    SetBlockProfileRate(c.block);
    SetMutexProfileFraction(c.fraction);
    bool contended = false;
    for (int attempt = 0; attempt < 5 && !contended; ++attempt) {
      Totals block = all(BlockRecords()), mutex = all(MutexRecords());
      if (contend(locking).waited < 5ms) continue;
      EXPECT_EQ(all(BlockRecords()).count - block.count, c.block);
      EXPECT_EQ(all(MutexRecords()).count - mutex.count, c.fraction);
      contended = true;
    }
    EXPECT_TRUE(contended) << "the waiter never had to wait";
  }
}

TEST(ConditionVariableTest, WaitsForTheConditionAndTimesOut) {
  struct {
    runtime::Mutex mu;
    int items CLIFRAME_GUARDED_BY(mu) = 0;
  } s;
  runtime::ConditionVariable cv;
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) {
      runtime::LockGuard lock(s.mu);
      ++s.items;
      cv.notify_one();
    }
  });
  auto all = [&]() CLIFRAME_REQUIRES(s.mu) { return s.items == 100; };
  {
    runtime::UniqueLock lock(s.mu);
    cv.wait(lock, all);
    EXPECT_TRUE(lock.owns_lock());
  }
  producer.join();
  runtime::UniqueLock lock(s.mu);
  EXPECT_FALSE(cv.wait_for(lock, 20ms, [] { return false; }));
  EXPECT_EQ(cv.wait_until(lock, Clock::now() + 1ms), std::cv_status::timeout);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_TRUE(cv.wait_for(lock, 1s, all));
  lock.unlock();
  // The std holder waits the same way.
  std::unique_lock<runtime::Mutex> standard(s.mu);
  EXPECT_EQ(cv.wait_for(standard, 1ms), std::cv_status::timeout);
  EXPECT_TRUE(standard.owns_lock());
}

TEST(ConditionVariableTest, WaitsGoToTheBlockProfileOnly) {
  testing::RatesSaver saver;
  SetBlockProfileRate(1);
  SetMutexProfileFraction(1);
  runtime::Mutex mu;
  runtime::ConditionVariable cv;
  bool ready = false;
  std::atomic<bool> waiting{false};
  uintptr_t site = 0;
  auto blockBefore = BlockRecords(), mutexBefore = MutexRecords();
  std::thread waiter([&] {
    std::unique_lock lock(mu);
    waiting = true;
    waitFrom([&] { cv.wait(lock, [&] { return ready; }); }, &site);
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);
  {
    std::lock_guard lock(mu);
    ready = true;
  }
  cv.notify_one();
  waiter.join();
  // The waiter waited at least once, from its lock until the notification.
  EXPECT_GE(at(BlockRecords(), site).count, at(blockBefore, site).count + 1);
  EXPECT_EQ(at(MutexRecords(), site).count, at(mutexBefore, site).count);
}

}  // namespace
}  // namespace cliframe::prof
