// Do not depend on directly: where the instrumented locks record their waits.
#pragma once

#include <chrono>

#include "cliframe/prof/internal/sampling.hpp"

namespace cliframe::prof::internal {

// Records that a lock acquisition waited delay, in the block profile and
// in the mutex profile as their rates sample it. caller is the return
// address of the lock's slow path (__builtin_return_address(0)): the
// recorded stack starts at that frame (the lock call, or its caller where
// the lock call was inlined), so the recording's own frames stay out of it
// however the compiler arranged them. Call with the lock held; never blocks on
// another instrumented lock, never throws (a record that finds no memory
// is dropped). Thread-safe.
void RecordLockWait(std::chrono::nanoseconds delay, void* caller) noexcept;

// Records a wait that was no lock contention (a condition variable), in the
// block profile only. Same caller rule as RecordLockWait.
void RecordBlockingWait(std::chrono::nanoseconds delay, void* caller) noexcept;

// Runs acquire(), the blocking acquisition of a lock that found it taken;
// when contention profiling is on, times it and records the wait with
// RecordLockWait. Off, it costs one relaxed load.
template <class Acquire>
void AcquireRecorded(Acquire acquire, void* caller) {
  if (!ContentionProfiling()) {
    acquire();
    return;
  }
  auto start = std::chrono::steady_clock::now();
  acquire();
  RecordLockWait(std::chrono::steady_clock::now() - start, caller);
}

}  // namespace cliframe::prof::internal
