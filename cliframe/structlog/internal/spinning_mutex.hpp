// Do not depend on directly: the lock of a structured logger.
#pragma once

#include <atomic>

namespace cliframe::structlog::internal {

// A mutex whose waiters spin for a while before they sleep. A logger holds
// its lock for one write(2), less than a sleep and a wake-up take, so
// threads logging at once mostly pass the lock on without either; a waiter
// whose holder takes long (an output that blocks) sleeps all the same.
// Not fair. Meets the Lockable requirements of std::lock_guard.
// Thread-safe.
class SpinningMutex {
 public:
  SpinningMutex() = default;
  SpinningMutex(const SpinningMutex&) = delete;
  SpinningMutex& operator=(const SpinningMutex&) = delete;

  void lock() {
    if (!tryAcquire()) lockSlowly();
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  // kContended: held, and someone may sleep on it.
  enum State : int { kFree, kHeld, kContended };

  bool tryAcquire() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void lockSlowly();

  std::atomic<int> state_{kFree};
};

}  // namespace cliframe::structlog::internal
