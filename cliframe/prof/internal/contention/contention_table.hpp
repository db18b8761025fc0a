// Do not depend on directly: where the runtime's locks record their waits.
#pragma once

#include <chrono>

#include "cliframe/runtime/hooks.hpp"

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

// The contention recorder the profiler registers with the runtime's locks
// (runtime/hooks.hpp): a lock's wait goes to RecordLockWait, a condition
// variable's to RecordBlockingWait.
void RecordContention(const runtime::ContentionEvent& event) noexcept;

}  // namespace cliframe::prof::internal
