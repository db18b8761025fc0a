// Do not depend on directly: a lock that records nothing, for the few
// locks that must not be instrumented ones.
#pragma once

#include <mutex>

#include "cliframe/base/thread_annotations.hpp"
#include "cliframe/runtime/lock_guard.hpp"

namespace cliframe::prof::internal {

// std::mutex, known to clang's thread-safety analysis as a lock (held with
// LockGuard or UniqueLock, and waited on with std::condition_variable_any),
// and never recorded in the contention profiles. For the locks that the
// recording itself takes, and those that the profiling signals' machinery
// holds; every other lock is a Mutex, SpinningMutex or SharedMutex, so that
// its contention shows. Each use says why it is plain. Constant-initialised,
// like std::mutex. Thread-safe.
class CLIFRAME_CAPABILITY("mutex") PlainMutex {
 public:
  constexpr PlainMutex() noexcept = default;
  PlainMutex(const PlainMutex&) = delete;
  PlainMutex& operator=(const PlainMutex&) = delete;

  void lock() CLIFRAME_ACQUIRE() { mutex_.lock(); }
  bool try_lock() CLIFRAME_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() CLIFRAME_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace cliframe::prof::internal
