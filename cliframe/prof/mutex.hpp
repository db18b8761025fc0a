// Mutex and ConditionVariable: std::mutex and std::condition_variable that
// record their waits in the contention profiles (contention.hpp).
//
// With both profiles off, a lock costs what std::mutex costs and one
// relaxed atomic load. On, a lock first tries; only one that has to wait
// times the wait and records it as the rates sample it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cliframe/prof/internal/sampling.hpp"

namespace cliframe::prof {

// A drop-in std::mutex (Lockable: std::lock_guard, std::unique_lock,
// std::scoped_lock) whose contended acquisitions are recorded in the block
// and mutex profiles. Not recursive. Thread-safe.
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Blocks until the calling thread holds the lock.
  void lock() {
    // glibc's trylock costs more than its lock, so an unprofiled lock
    // goes straight to the lock.
    if (!internal::ContentionProfiling()) mutex_.lock();
    else if (!mutex_.try_lock()) lockSlowly();
  }
  // Takes the lock if it is free; never waits, records nothing.
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  friend class ConditionVariable;

  [[gnu::noinline]] void lockSlowly();

  std::mutex mutex_;
};

// A condition variable for std::unique_lock<prof::Mutex>, with the members
// and meaning of std::condition_variable. Time spent waiting is recorded in
// the block profile (a wait that times out waited all the same). Waits may
// wake spuriously; the predicate forms loop. Thread-safe.
class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one() noexcept { cv_.notify_one(); }
  void notify_all() noexcept { cv_.notify_all(); }

  // Releases lock, which the caller holds, waits for a notification and
  // takes lock again.
  void wait(std::unique_lock<Mutex>& lock);

  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate stop) {
    while (!stop()) wait(lock);
  }

  // Like wait, but gives up at deadline; std::cv_status::timeout then.
  template <class Clock, class Duration>
  std::cv_status wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline) {
    auto wait = [&](std::unique_lock<std::mutex>& native) { return cv_.wait_until(native, deadline); };
    return internal::BlockProfiling() ? timed(lock, wait) : waitNative(lock, wait);
  }

  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::unique_lock<Mutex>& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                  Predicate stop) {
    while (!stop()) {
      if (wait_until(lock, deadline) == std::cv_status::timeout) return stop();
    }
    return true;
  }

  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& timeout) {
    return wait_until(lock, std::chrono::steady_clock::now() + timeout);
  }

  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Mutex>& lock, const std::chrono::duration<Rep, Period>& timeout, Predicate stop) {
    return wait_until(lock, std::chrono::steady_clock::now() + timeout, std::move(stop));
  }

 private:
  // Runs wait(native) on the std::mutex inside lock's Mutex, which lock
  // keeps owning whatever wait does.
  template <class Wait>
  static auto waitNative(std::unique_lock<Mutex>& lock, Wait wait) {
    std::unique_lock<std::mutex> native(lock.mutex()->mutex_, std::adopt_lock);
    struct Disown {
      std::unique_lock<std::mutex>& native;
      ~Disown() { native.release(); }
    } disown{native};
    return wait(native);
  }

  // waitNative, timing the wait into the block profile.
  template <class Wait>
  auto timed(std::unique_lock<Mutex>& lock, Wait wait) {
    auto start = std::chrono::steady_clock::now();
    auto result = waitNative(lock, wait);
    recordWait(std::chrono::steady_clock::now() - start);
    return result;
  }

  [[gnu::noinline]] void recordWait(std::chrono::nanoseconds waited);

  std::condition_variable cv_;
};

}  // namespace cliframe::prof
