/*
 * Keeps call stacks in a fixed-size, open-addressed hash table that threads fill without locks.
 * MakeStackTable must succeed before FindOrAddStack or StackAt runs, since both use the table
 * pointer unchecked. Entries are never removed, so an index, once returned, keeps naming the same
 * stack.
 */
#include "cliframe/prof/internal/heap/stack_table.hpp"

#include <sys/mman.h>

#include <algorithm>

namespace cliframe::prof::internal::heap {

namespace {

constexpr size_t kEntries = size_t(1) << 14;
// How far a lookup probes before it gives the sample to the overflow entry.
constexpr size_t kProbes = 256;

constinit std::atomic<StackEntry*> table{nullptr};

uint64_t hashOf(std::span<const uintptr_t> stack) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ stack.size();
  for (uintptr_t frame : stack) {
    h ^= frame;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  // Hashes that differ only in the lowest bit become equal here; sameStack still tells their
  // stacks apart.
  return h | 1;  // never 0, which marks a free entry
}

bool sameStack(const StackEntry& e, std::span<const uintptr_t> stack) {
  return e.depth == stack.size() && std::equal(stack.begin(), stack.end(), e.frames);
}

}  // namespace

bool MakeStackTable() noexcept {
  // Pages are touched only as entries are claimed.
  void* p = mmap(nullptr, kEntries * sizeof(StackEntry), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  auto* entries = static_cast<StackEntry*>(p);  // zero memory: every entry free
  entries[kOverflowEntry].hash.store(1, std::memory_order_relaxed);
  entries[kOverflowEntry].complete.store(true, std::memory_order_relaxed);
  // Release pairs with the acquire loads below, so whoever sees the pointer also sees the overflow
  // entry set up.
  table.store(entries, std::memory_order_release);
  return true;
}

uint32_t FindOrAddStack(std::span<const uintptr_t> stack) noexcept {
  StackEntry* entries = table.load(std::memory_order_acquire);
  if (stack.size() > kMaxFrames) stack = stack.first(kMaxFrames);
  uint64_t h = hashOf(stack);
  for (size_t probe = 0; probe < kProbes; ++probe) {
    // The mask needs kEntries to be a power of two; probing wraps, so 16383 is followed by 0.
    size_t index = (h + probe) & (kEntries - 1);
    if (index == kOverflowEntry) continue;
    StackEntry& e = entries[index];
    uint64_t seen = e.hash.load(std::memory_order_acquire);
    // A lost exchange leaves the winner's hash in seen, for the comparison below.
    if (seen == 0 && e.hash.compare_exchange_strong(seen, h, std::memory_order_acq_rel)) {
      e.depth = uint32_t(stack.size());
      std::copy(stack.begin(), stack.end(), e.frames);
      // Stored last, so a reader that sees complete also sees depth and frames.
      e.complete.store(true, std::memory_order_release);
      return uint32_t(index);
    }
    // An entry being written is passed by, not waited for.
    if (seen == h && e.complete.load(std::memory_order_acquire) && sameStack(e, stack)) return uint32_t(index);
  }
  return kOverflowEntry;
}

StackEntry& StackAt(uint32_t index) noexcept { return table.load(std::memory_order_acquire)[index]; }

// Empty before the table is made; otherwise includes free and half-written entries.
std::span<StackEntry> StackEntries() noexcept {
  StackEntry* entries = table.load(std::memory_order_acquire);
  return entries == nullptr ? std::span<StackEntry>() : std::span<StackEntry>(entries, kEntries);
}

}  // namespace cliframe::prof::internal::heap
