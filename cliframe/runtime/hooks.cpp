/*
 * Holds the process-wide hook pointers and timing switches, and passes timed waits to the
 * registered recorder. Pointers are stored with release, so a thread that loads one with acquire
 * also sees what was set up before registration.
 */
#include "cliframe/runtime/hooks.hpp"

#include <atomic>

#include "cliframe/runtime/internal/contention.hpp"
#include "cliframe/runtime/internal/thread_start_hook.hpp"

namespace cliframe::runtime {

namespace internal {

ContentionSwitches contentionSwitches;

std::atomic<ThreadStartObserver> threadStartObserver{nullptr};

namespace {
std::atomic<ContentionRecorder> gRecorder{nullptr};
}  // namespace

void RecordWait(WaitKind kind, std::chrono::nanoseconds waited, void* caller, const void* lock) noexcept {
  // Loaded once into a local: a recorder removed after the null check cannot turn the call into
  // one through null.
  ContentionRecorder recorder = gRecorder.load(std::memory_order_acquire);
  if (recorder != nullptr) recorder(ContentionEvent{kind, waited, caller, lock});
}

}  // namespace internal

void RegisterContentionRecorder(ContentionRecorder recorder) noexcept {
  internal::gRecorder.store(recorder, std::memory_order_release);
}

void SetContentionRecording(bool locks, bool conditions) noexcept {
  // Two separate stores: another thread may briefly see one switch new and the other old.
  internal::contentionSwitches.locks.store(locks, std::memory_order_relaxed);
  internal::contentionSwitches.conditions.store(conditions, std::memory_order_relaxed);
}

void RegisterThreadStartObserver(ThreadStartObserver observer) noexcept {
  internal::threadStartObserver.store(observer, std::memory_order_release);
}

}  // namespace cliframe::runtime
