// Do not depend on directly: the address range that sampled blocks are
// served from, so that a free tells a sampled block from any other with
// one range check and no lookup.
//
// The range is reserved (no memory behind it) at the first sample and
// kept for the life of the process. It is cut into one span per size
// class, each class a power of two from 64 bytes to 4 GiB, each slot
// aligned to its own size; a slot begins with its SlotHeader and the
// block follows at max(32, alignment). Free slots are kept on a lock-free
// list per class, so allocating and freeing take no lock and a fork()
// child finds the lists whole. Slots of 64 KiB and more give their pages
// back when freed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cliframe::prof::internal::heap {

// What the sampler keeps about a sampled block, in front of it.
struct SlotHeader {
  std::atomic<uint32_t> next;  // on the free list: the next free slot's index + 1
  uint32_t stack;              // the stack table entry of the allocation
  uint64_t size;               // the size asked for
  int64_t objects;             // the objects it stands for, in kObjectUnits
  int64_t bytes;               // the bytes it stands for
};

// The largest alignment a sampled block can have; blocks aligned more
// strictly are left unsampled.
inline constexpr size_t kMaxSampledAlignment = 4096;

// The range is the one aligned block of 2^kRegionShift bytes whose
// address, shifted right by kRegionShift, is regionTag: an impossible
// value until the first sample.
inline constexpr int kRegionShift = 34;
// A cache line of its own: every free reads it, and nothing written
// beside it may take the line away from the reading cores.
struct alignas(64) RegionTag {
  std::atomic<uintptr_t> value{UINTPTR_MAX};
};
extern constinit RegionTag regionTag;

// Whether p lies in the range, so was served as a sampled block.
inline bool InRegion(const void* p) noexcept {
  return uintptr_t(p) >> kRegionShift == regionTag.value.load(std::memory_order_relaxed);
}

// Reserves the range. False when the system refuses it; then nothing is
// sampled. Call once, before any of the functions below.
bool ReserveRegion() noexcept;

// A block of size bytes aligned to align (a power of two up to
// kMaxSampledAlignment, 0 for the default), with *header set to its
// slot's header; zeroed when zero. Null when its class is full, the size
// too large for any class or the memory not to be had. Never allocates
// elsewhere, takes no lock.
void* RegionAllocate(size_t size, size_t align, bool zero, SlotHeader** header) noexcept;

// The header of block, a pointer RegionAllocate returned.
SlotHeader* HeaderOf(const void* block) noexcept;

// The bytes usable from block to the end of its slot.
size_t RegionUsableSize(const void* block) noexcept;

// Puts the slot of block back on its class's free list. Takes no lock.
void RegionFree(void* block) noexcept;

}  // namespace cliframe::prof::internal::heap
