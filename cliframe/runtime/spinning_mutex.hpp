// SpinningMutex: a lock for critical sections shorter than a sleep and a
// wake-up, recording its waits in the contention profiles like Mutex.
#pragma once

#include <atomic>

#include "cliframe/base/thread_annotations.hpp"
#include "cliframe/runtime/lock_guard.hpp"

namespace cliframe::runtime {

// A mutex whose waiters spin for a while before they sleep. Made for locks
// held for one system call or less (a logger holds its lock for one
// write(2)), so that threads locking at once mostly pass the lock on
// without sleeping; a waiter whose holder takes long (an output that
// blocks) sleeps all the same. Not fair, not recursive. Meets the Lockable
// requirements (std::lock_guard, std::unique_lock). A lock that has to wait
// records the wait, spinning included, as Mutex does. A capability for the
// thread-safety analysis, held with LockGuard or UniqueLock. Thread-safe.
class CLIFRAME_CAPABILITY("mutex") SpinningMutex {
 public:
  SpinningMutex() = default;
  SpinningMutex(const SpinningMutex&) = delete;
  SpinningMutex& operator=(const SpinningMutex&) = delete;

  void lock() CLIFRAME_ACQUIRE() {
    if (!tryAcquire()) lockSlowly();
  }
  bool try_lock() CLIFRAME_TRY_ACQUIRE(true) { return tryAcquire(); }
  void unlock() CLIFRAME_RELEASE() {
    if (state_.exchange(kFree, std::memory_order_release) == kContended) state_.notify_one();
  }

 private:
  // kContended: held, and someone may sleep on it.
  enum State : int { kFree, kHeld, kContended };

  bool tryAcquire() {
    int expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }
  [[gnu::noinline]] void lockSlowly();
  void acquireSlowly();

  std::atomic<int> state_{kFree};
};

}  // namespace cliframe::runtime
