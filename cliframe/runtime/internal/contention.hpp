// Do not depend on directly: the switches and the slow path the runtime's
// locks share.
#pragma once

#include <atomic>
#include <chrono>

#include "cliframe/runtime/hooks.hpp"

namespace cliframe::runtime::internal {

// Which waits are timed (hooks.hpp: SetContentionRecording).
// Constant-initialised, so they cost nothing before they are set.
struct ContentionSwitches {
  std::atomic<bool> locks{false};
  std::atomic<bool> conditions{false};
};

extern ContentionSwitches contentionSwitches;

// Whether a contended lock times its wait. One relaxed load.
inline bool LockWaitsTimed() noexcept { return contentionSwitches.locks.load(std::memory_order_relaxed); }

// Whether a condition variable times its wait. One relaxed load.
inline bool ConditionWaitsTimed() noexcept { return contentionSwitches.conditions.load(std::memory_order_relaxed); }

// Hands a timed wait to the contention recorder, if one is registered.
// Never throws.
void RecordWait(WaitKind kind, std::chrono::nanoseconds waited, void* caller, const void* lock) noexcept;

// Runs acquire(), the blocking acquisition of lock that found it taken;
// while lock waits are timed, times it and hands the wait to the recorder.
// Off, it costs one relaxed load.
template <class Acquire>
void AcquireRecorded(Acquire acquire, void* caller, const void* lock) {
  if (!LockWaitsTimed()) {
    acquire();
    return;
  }
  auto start = std::chrono::steady_clock::now();
  acquire();
  RecordWait(WaitKind::kLock, std::chrono::steady_clock::now() - start, caller, lock);
}

}  // namespace cliframe::runtime::internal
