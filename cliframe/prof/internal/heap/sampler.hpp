// Do not depend on directly: the allocation sampler's entry points, for
// the malloc and operator new replacements of cliframe::heap (sampler
// tests call them directly).
//
// An allocation asks CountdownExpired first; only when the thread's
// countdown has run out does it come here, and a sampled allocation is
// served from the region, its stack walked in the allocating thread with
// _Unwind_Backtrace (which finds unwind tables through _dl_find_object and
// takes no lock) and counted in the stack table. Nothing here takes a lock
// or allocates through malloc, and an allocation made while sampling (on
// the same thread) is never sampled, so nothing recurses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cliframe/prof/internal/heap/countdown.hpp"
#include "cliframe/prof/internal/heap/region.hpp"

namespace cliframe::prof::internal::heap {

// Who serves the program's allocations, as the replacement found at its
// first call.
enum class Allocator {
  kUnknown,   // no replacement linked, or not called yet
  kSampled,   // glibc's malloc, with this sampler
  kDeferred,  // another allocator loaded before glibc (tcmalloc), unsampled
};

// Records who serves the allocations; deferredMalloc is the other
// allocator's malloc when it is kDeferred. Thread-safe.
void SetAllocator(Allocator allocator, void* deferredMalloc) noexcept;

// Who serves the allocations. Thread-safe.
Allocator CurrentAllocator() noexcept;

// The deferred-to allocator's malloc; null unless kDeferred. Thread-safe.
void* DeferredMalloc() noexcept;

// After CountdownExpired(size): the block of size bytes (aligned to
// align, a power of two, 0 for the default; zeroed when zero) when this
// allocation is sampled, its stack recorded from the frame that returns
// to caller outward (every frame when none does). Null when it is not
// sampled, or cannot be (the region or the table could not be made, its
// class is full, the alignment is beyond kMaxSampledAlignment): the
// caller then allocates as it would have. Thread-safe, takes no lock.
void* SampleAllocation(size_t size, size_t align, bool zero, uintptr_t caller) noexcept;

// Frees a block SampleAllocation returned (InRegion(block) is true),
// taking it out of the in-use counts. Thread-safe, from any thread.
void FreeSampled(void* block) noexcept;

// The size a sampled block was asked for.
size_t SampledSize(const void* block) noexcept;

}  // namespace cliframe::prof::internal::heap
