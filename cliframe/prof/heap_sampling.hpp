// Heap sampling: how often the allocation sampler of cliframe::heap
// records an allocation with its stack.
//
// A program that links cliframe::heap has every allocation counted off a
// per-thread countdown of bytes, drawn from an exponential distribution
// whose mean is the rate, and the allocation on which it runs out is
// sampled; the heap profiles scale each sample up to the allocations it
// stands for. The rate starts at 512 KiB, or at what the environment
// variable CLIFRAME_HEAP_SAMPLE_RATE says (a count of bytes, 0 for off),
// read at the first allocation that ends a countdown. Without
// cliframe::heap, or when another allocator is preloaded, the rate is
// kept but nothing is sampled.
#pragma once

#include <cstdint>

namespace cliframe::prof {

// Sets the mean number of bytes between samples: 1 samples every
// allocation, <= 0 turns sampling off. The calling thread starts a new
// countdown at once, every other thread when its current one ends.
// Thread-safe, and safe to call before anything is allocated.
void SetHeapSampleRate(int64_t bytes) noexcept;

// The mean number of bytes between samples; 0 when off. Thread-safe.
int64_t HeapSampleRate() noexcept;

}  // namespace cliframe::prof
