// Contention: the recorded lock waits (block profile) and contention events
// (mutex profile) of the instrumented locks (Mutex, SpinningMutex,
// SharedMutex) and condition variables (ConditionVariable).
//
// A waiting lock records itself once it holds the lock; a condition variable
// records its wait once it has woken. Each record is made under the rates of
// rates.hpp, with the stack of the call that waited, and identical stacks
// add up into one record. The records hold what was sampled: the number of
// sampled events and the sum of their waits.
#pragma once

#include <cstdint>
#include <vector>

namespace cliframe::prof {

// The sampled waits of one call stack.
struct ContentionRecord {
  std::vector<uintptr_t> stack;  // return addresses, innermost first, from the waiting lock or wait call out
  int64_t count;                 // how many sampled events
  int64_t delayNanos;            // their total wait in nanoseconds
};

// A snapshot of the block profile: every stack that waited under a sampled
// blocking event (lock waits and condition-variable waits), in no
// particular order. Empty while nothing was recorded. Thread-safe.
std::vector<ContentionRecord> BlockRecords();

// A snapshot of the mutex profile: every stack that met a sampled
// contended lock, with the time it waited, in no particular order.
// Thread-safe.
std::vector<ContentionRecord> MutexRecords();

}  // namespace cliframe::prof
