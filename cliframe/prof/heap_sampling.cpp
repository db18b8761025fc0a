/*
 * Forwards the public heap rate calls to internal::heap and keeps no state of its own.
 */
#include "cliframe/prof/heap_sampling.hpp"

#include "cliframe/prof/internal/heap/countdown.hpp"

namespace cliframe::prof {

void SetHeapSampleRate(int64_t bytes) noexcept { internal::heap::SetRate(bytes); }

int64_t HeapSampleRate() noexcept { return internal::heap::Rate(); }

}  // namespace cliframe::prof
