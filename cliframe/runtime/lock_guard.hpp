// LockGuard, SharedLockGuard and UniqueLock: the holders of a lock for a
// scope, for the locks of mutex.hpp, spinning_mutex.hpp and
// shared_mutex.hpp. They do what std::lock_guard, std::shared_lock and
// std::unique_lock do, and are annotated (base/thread_annotations.hpp), so
// that clang's -Wthread-safety analysis knows which lock is held where and
// checks the data each lock guards. The std holders work with these locks
// too, but the analysis cannot see what they hold.
#pragma once

#include <mutex>

#include "cliframe/base/thread_annotations.hpp"

namespace cliframe::runtime {

// Holds mutex exclusively from construction to destruction.
template <class Lock>
class CLIFRAME_SCOPED_CAPABILITY LockGuard {
 public:
  explicit LockGuard(Lock& mutex) CLIFRAME_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~LockGuard() CLIFRAME_RELEASE() { mutex_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& mutex_;
};

// Holds mutex shared (lock_shared) from construction to destruction.
template <class Lock>
class CLIFRAME_SCOPED_CAPABILITY SharedLockGuard {
 public:
  explicit SharedLockGuard(Lock& mutex) CLIFRAME_ACQUIRE_SHARED(mutex) : mutex_(mutex) { mutex_.lock_shared(); }
  ~SharedLockGuard() CLIFRAME_RELEASE() { mutex_.unlock_shared(); }
  SharedLockGuard(const SharedLockGuard&) = delete;
  SharedLockGuard& operator=(const SharedLockGuard&) = delete;

 private:
  Lock& mutex_;
};

// Holds mutex exclusively for a scope, with unlock and lock again in
// between (a condition variable's wait does both); releases it at the end
// if held then. Not movable: the analysis follows a lock through one scope.
template <class Lock>
class CLIFRAME_SCOPED_CAPABILITY UniqueLock {
 public:
  // Takes mutex.
  explicit UniqueLock(Lock& mutex) CLIFRAME_ACQUIRE(mutex) : mutex_(&mutex) {
    mutex_->lock();
    owns_ = true;
  }
  // Leaves mutex free; lock or try_lock take it.
  UniqueLock(Lock& mutex, std::defer_lock_t) CLIFRAME_EXCLUDES(mutex) : mutex_(&mutex) {}
  ~UniqueLock() CLIFRAME_RELEASE() {
    if (owns_) mutex_->unlock();
  }
  UniqueLock(const UniqueLock&) = delete;
  UniqueLock& operator=(const UniqueLock&) = delete;

  void lock() CLIFRAME_ACQUIRE() {
    mutex_->lock();
    owns_ = true;
  }
  bool try_lock() CLIFRAME_TRY_ACQUIRE(true) {
    owns_ = mutex_->try_lock();
    return owns_;
  }
  void unlock() CLIFRAME_RELEASE() {
    owns_ = false;
    mutex_->unlock();
  }

  bool owns_lock() const noexcept { return owns_; }
  Lock* mutex() const noexcept { return mutex_; }

 private:
  Lock* mutex_;
  bool owns_ = false;
};

}  // namespace cliframe::runtime
