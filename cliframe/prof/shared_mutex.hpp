// SharedMutex: a drop-in std::shared_mutex that records its waits in the
// contention profiles like Mutex.
#pragma once

#include <shared_mutex>

namespace cliframe::prof {

// A reader-writer lock (SharedLockable: std::unique_lock, std::shared_lock)
// whose contended acquisitions, exclusive or shared, are recorded in the
// block and mutex profiles. An uncontended acquisition is one try_lock (or
// try_lock_shared) of the std::shared_mutex inside. Thread-safe.
class SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() {
    if (!mutex_.try_lock()) lockSlowly();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

  void lock_shared() {
    if (!mutex_.try_lock_shared()) lockSharedSlowly();
  }
  bool try_lock_shared() { return mutex_.try_lock_shared(); }
  void unlock_shared() { mutex_.unlock_shared(); }

 private:
  [[gnu::noinline]] void lockSlowly();
  [[gnu::noinline]] void lockSharedSlowly();

  std::shared_mutex mutex_;
};

}  // namespace cliframe::prof
