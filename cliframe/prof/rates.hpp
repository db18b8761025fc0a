// Rates: how often lock waits and contention events are recorded.
//
// The block profile samples time spent waiting (for a lock, for a condition
// variable); the mutex profile samples contended lock acquisitions. Both are
// off until a rate is set. The rates are process-wide; reading them is one
// relaxed atomic load, so that code which blocks can ask cheaply.
#pragma once

#include <cstdint>

namespace cliframe::prof {

// Sets the block-profiling rate: <= 0 turns block profiling off, 1 records
// every blocking event, n > 1 records on average one blocking event per n
// nanoseconds spent blocked (a wait of n nanoseconds or more is always
// recorded, a shorter one with a chance proportional to its length).
// Thread-safe.
void SetBlockProfileRate(int64_t rate);

// The block-profiling rate; 0 when off. Thread-safe.
int64_t BlockProfileRate() noexcept;

// Sets the mutex-profiling fraction to fraction when it is >= 0: 0 turns
// mutex profiling off, n > 0 records on average one in n contention events.
// A negative fraction changes nothing. Returns the fraction that held before
// the call (so a negative argument reads the current one). Thread-safe.
int64_t SetMutexProfileFraction(int64_t fraction);

}  // namespace cliframe::prof
