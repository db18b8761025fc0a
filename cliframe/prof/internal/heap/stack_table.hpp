// Do not depend on directly: the stacks of sampled allocations, each
// with what its samples stand for, allocated and still in use.
//
// A fixed table, made at the first sample and kept for the life of the
// process. Entries are claimed with one compare-and-swap and never
// removed, so adding and counting take no lock: a thread stopped halfway
// through claiming an entry (a fork() child's view of another thread)
// leaves that entry unfinished, and a second entry for the same stack may
// then be made, which viewers add together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cliframe::prof::internal::heap {

inline constexpr size_t kMaxFrames = 64;
// Objects are counted in 1/kObjectUnits, since a sample stands for a
// fraction of objects beyond a whole number.
inline constexpr int64_t kObjectUnits = 1 << 16;

struct StackEntry {
  std::atomic<uint64_t> hash;  // 0: free
  std::atomic<bool> complete;  // the stack is written
  uint32_t depth;
  uintptr_t frames[kMaxFrames];  // return addresses, innermost first
  std::atomic<int64_t> allocObjects, allocBytes, inuseObjects, inuseBytes;
};

// The entry whose samples had no room in the table: its stack is empty.
inline constexpr uint32_t kOverflowEntry = 0;

// Makes the table. False when the system refuses the memory. Call once,
// before the functions below.
bool MakeStackTable() noexcept;

// The index of the entry for stack, added when there is none; the
// overflow entry when the table has no room. Takes no lock, never
// allocates.
uint32_t FindOrAddStack(std::span<const uintptr_t> stack) noexcept;

// The entry at index.
StackEntry& StackAt(uint32_t index) noexcept;

// The entries, complete or not (a reader skips those that are not);
// empty before MakeStackTable.
std::span<StackEntry> StackEntries() noexcept;

}  // namespace cliframe::prof::internal::heap
