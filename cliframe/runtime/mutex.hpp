// Mutex and ConditionVariable: std::mutex and std::condition_variable that
// hand their waits to the contention recorder (hooks.hpp), which a profiler
// fills.
//
// With the timing of waits off, a lock costs what std::mutex costs and one
// relaxed atomic load. On, a lock first tries; only one that has to wait
// times the wait and hands it to the recorder.
//
// Mutex is a capability for clang's thread-safety analysis: hold it with
// LockGuard or UniqueLock (lock_guard.hpp), which the analysis follows, and
// mark what it guards with CLIFRAME_GUARDED_BY.
#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <mutex>

#include "cliframe/base/thread_annotations.hpp"
#include "cliframe/runtime/internal/contention.hpp"
#include "cliframe/runtime/lock_guard.hpp"

namespace cliframe::runtime {

// A drop-in std::mutex (Lockable: std::lock_guard, std::unique_lock,
// std::scoped_lock) whose contended acquisitions are recorded in the block
// and mutex profiles. Not recursive. Thread-safe.
class CLIFRAME_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the calling thread holds the lock.
  void lock() CLIFRAME_ACQUIRE() {
    // glibc's trylock costs more than its lock, so an unprofiled lock
    // goes straight to the lock.
    if (!internal::LockWaitsTimed()) mutex_.lock();
    else if (!mutex_.try_lock()) lockSlowly();
  }
  // Takes the lock if it is free; never waits, records nothing.
  bool try_lock() CLIFRAME_TRY_ACQUIRE(true) { return mutex_.try_lock(); }
  void unlock() CLIFRAME_RELEASE() { mutex_.unlock(); }

 private:
  friend class ConditionVariable;

  [[gnu::noinline]] void lockSlowly();

  std::mutex mutex_;
};

// What a ConditionVariable waits with: UniqueLock<Mutex>, which clang's
// thread-safety analysis follows, or std::unique_lock<Mutex>.
template <class Holder>
concept MutexHolder = std::same_as<Holder, UniqueLock<Mutex>> || std::same_as<Holder, std::unique_lock<Mutex>>;

// A condition variable for a Mutex held by a MutexHolder, with the members
// and meaning of std::condition_variable. Time spent waiting is recorded in
// the block profile (a wait that times out waited all the same). Waits may
// wake spuriously; the predicate forms loop. To the thread-safety analysis
// the lock stays held throughout a wait, as it is whenever the caller's
// code runs; a predicate that reads what the lock guards says so with
// CLIFRAME_REQUIRES(mutex) on the lambda. Thread-safe.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one() noexcept { cv_.notify_one(); }
  void notify_all() noexcept { cv_.notify_all(); }

  // Releases lock, which the caller holds, waits for a notification and
  // takes lock again.
  template <MutexHolder Holder>
  void wait(Holder& lock) {
    waitOn(*lock.mutex());
  }

  // The predicate forms call stop with the caller's lock held, which the
  // analysis cannot tell from inside: each is left unchecked for that call.
  template <MutexHolder Holder, class Predicate>
  void wait(Holder& lock, Predicate stop) CLIFRAME_NO_THREAD_SAFETY_ANALYSIS {
    while (!stop()) wait(lock);
  }

  // Like wait, but gives up at deadline; std::cv_status::timeout then.
  template <MutexHolder Holder, class Clock, class Duration>
  std::cv_status wait_until(Holder& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
    auto wait = [&](std::unique_lock<std::mutex>& native) { return cv_.wait_until(native, deadline); };
    return internal::ConditionWaitsTimed() ? timed(*lock.mutex(), wait) : waitNative(*lock.mutex(), wait);
  }

  template <MutexHolder Holder, class Clock, class Duration, class Predicate>
  bool wait_until(Holder& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                  Predicate stop) CLIFRAME_NO_THREAD_SAFETY_ANALYSIS {  // stop runs under the caller's lock
    while (!stop()) {
      if (wait_until(lock, deadline) == std::cv_status::timeout) return stop();
    }
    return true;
  }

  template <MutexHolder Holder, class Rep, class Period>
  std::cv_status wait_for(Holder& lock, const std::chrono::duration<Rep, Period>& timeout) {
    return wait_until(lock, std::chrono::steady_clock::now() + timeout);
  }

  template <MutexHolder Holder, class Rep, class Period, class Predicate>
  bool wait_for(Holder& lock, const std::chrono::duration<Rep, Period>& timeout, Predicate stop) {
    return wait_until(lock, std::chrono::steady_clock::now() + timeout, std::move(stop));
  }

 private:
  // wait, on the Mutex the caller's holder holds.
  void waitOn(Mutex& mutex);

  // Runs wait(native) on the std::mutex inside mutex, which the caller's
  // holder keeps owning whatever wait does.
  template <class Wait>
  static auto waitNative(Mutex& mutex, Wait wait) {
    std::unique_lock<std::mutex> native(mutex.mutex_, std::adopt_lock);
    struct Disown {
      std::unique_lock<std::mutex>& native;
      ~Disown() { native.release(); }
    } disown{native};
    return wait(native);
  }

  // waitNative, timing the wait into the block profile.
  template <class Wait>
  auto timed(Mutex& mutex, Wait wait) {
    auto start = std::chrono::steady_clock::now();
    auto result = waitNative(mutex, wait);
    recordWait(std::chrono::steady_clock::now() - start);
    return result;
  }

  [[gnu::noinline]] void recordWait(std::chrono::nanoseconds waited);

  std::condition_variable cv_;
};

}  // namespace cliframe::runtime
