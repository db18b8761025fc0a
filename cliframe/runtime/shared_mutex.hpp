// SharedMutex: a drop-in std::shared_mutex that records its waits in the
// contention profiles like Mutex.
#pragma once

#include <shared_mutex>

#include "cliframe/base/thread_annotations.hpp"
#include "cliframe/runtime/lock_guard.hpp"

namespace cliframe::runtime {

// A reader-writer lock (SharedLockable: std::unique_lock, std::shared_lock)
// whose contended acquisitions, exclusive or shared, are recorded in the
// block and mutex profiles. An uncontended acquisition is one try_lock (or
// try_lock_shared) of the std::shared_mutex inside. A capability for the
// thread-safety analysis, held with LockGuard, SharedLockGuard or
// UniqueLock. Thread-safe.
class CLIFRAME_CAPABILITY("mutex") SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() CLIFRAME_ACQUIRE() {
    if (!mutex_.try_lock()) lockSlowly();
  }
  bool try_lock() CLIFRAME_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() CLIFRAME_RELEASE() { mutex_.unlock(); }

  void lock_shared() CLIFRAME_ACQUIRE_SHARED() {
    if (!mutex_.try_lock_shared()) lockSharedSlowly();
  }
  bool try_lock_shared() CLIFRAME_TRY_ACQUIRE_SHARED(true) { return mutex_.try_lock_shared(); }
  void unlock_shared() CLIFRAME_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  [[gnu::noinline]] void lockSlowly();
  [[gnu::noinline]] void lockSharedSlowly();

  std::shared_mutex mutex_;
};

}  // namespace cliframe::runtime
