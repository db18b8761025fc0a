// Do not depend on directly: the rates as the instrumented locks read them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace cliframe::prof::internal {

// The process-wide rates. Constant-initialised, so they cost nothing
// before they are set.
struct Rates {
  std::atomic<int64_t> block{0};          // <= 0: off
  std::atomic<int64_t> mutexFraction{0};  // 0: off
  // Whether either profile is on: what a contended lock asks first, in
  // one load.
  std::atomic<bool> any{false};
};

extern Rates rates;

// Whether a contended lock has anything to record. One relaxed load.
inline bool ContentionProfiling() noexcept { return rates.any.load(std::memory_order_relaxed); }

// Whether waits are recorded at all (condition variables ask this).
inline bool BlockProfiling() noexcept { return rates.block.load(std::memory_order_relaxed) > 0; }

// Whether a blocking event that waited delay is to be recorded, by the
// block rate.
bool SampleBlockEvent(std::chrono::nanoseconds delay);

// Whether a contention event is to be recorded, by the mutex fraction.
bool SampleMutexEvent();

}  // namespace cliframe::prof::internal
