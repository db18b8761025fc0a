// Do not depend on directly: when the allocation sampler takes its next
// sample. Each thread counts down the bytes it allocates; the count is
// drawn from an exponential distribution whose mean is the sampling rate,
// so that an allocation of s bytes is sampled with the chance
// 1 - e^(-s/rate) whatever the sizes around it, and a sample of s bytes
// stands for s / (1 - e^(-s/rate)) bytes of allocations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cliframe::prof::internal::heap {

// The mean number of bytes between samples unless the program or the
// environment sets another.
inline constexpr int64_t kDefaultRate = 512 * 1024;

// The environment variable that sets the rate at the first allocation:
// a decimal count of bytes, 0 turning sampling off.
inline constexpr const char* kRateVariable = "CLIFRAME_HEAP_SAMPLE_RATE";

// The bytes this thread may still allocate before its next sample. Zero
// in a new thread, so its first allocation draws the first count.
extern constinit thread_local int64_t bytesUntilSample;

// Counts size bytes off this thread's countdown; true when it ran out,
// and then NextSample decides. One thread-local decrement and compare.
inline bool CountdownExpired(size_t size) noexcept {
  bytesUntilSample = int64_t(uint64_t(bytesUntilSample) - size);
  return bytesUntilSample < 0;
}

// After CountdownExpired(size): whether the allocation of size bytes is
// sampled, with the countdown drawn again for the next one. A thread's
// first expiry only starts its countdown (the allocation is sampled when
// it is larger than the first count); with sampling off the countdown
// is set to look again after a gigabyte. Never allocates.
bool NextSample(size_t size) noexcept;

// Sets this thread's countdown as sampling off would (for allocations
// the sampler does not handle, such as those of a deferred-to allocator).
void PauseCountdown() noexcept;

// The rate in bytes: from SetRate, else from kRateVariable, else
// kDefaultRate; 0 when sampling is off. Never allocates. Thread-safe.
int64_t Rate() noexcept;

// Sets the rate; bytes <= 0 turns sampling off. The calling thread draws
// its countdown again at once, every other thread at its next sample.
// Thread-safe.
void SetRate(int64_t bytes) noexcept;

// What a sample of size bytes taken at rate stands for.
struct Weight {
  double objects;
  double bytes;
};
Weight WeightOf(size_t size, int64_t rate) noexcept;

}  // namespace cliframe::prof::internal::heap
