#include "cliframe/prof/internal/heap/region.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstring>

namespace cliframe::prof::internal::heap {

constinit RegionTag regionTag;

namespace {

constexpr int kMinShift = 6;   // 64-byte slots
constexpr int kMaxShift = 32;  // 4 GiB slots
constexpr int kClasses = kMaxShift - kMinShift + 1;
constexpr size_t kHeaderSize = 32;
static_assert(sizeof(SlotHeader) == kHeaderSize);
// The smallest span of a class, and the smallest piece of it made
// usable at once.
constexpr size_t kMinSpan = size_t(1) << 28;
constexpr size_t kChunk = size_t(64) << 10;
// Slots this large give their pages back when freed.
constexpr size_t kReturnedSlot = kChunk;

constexpr size_t slotSize(int shift) { return size_t(1) << shift; }
constexpr size_t spanSize(int shift) { return slotSize(shift) > kMinSpan ? slotSize(shift) : kMinSpan; }

// The classes' spans, the largest first, so that each starts at a
// multiple of its slot size when the range starts at one of the largest.
struct Layout {
  std::array<size_t, kClasses> offset{};  // by shift - kMinShift
  size_t length = 0;
};
constexpr Layout layout = [] {
  Layout l;
  for (int shift = kMaxShift; shift >= kMinShift; --shift) {
    l.offset[shift - kMinShift] = l.length;
    l.length += spanSize(shift);
  }
  return l;
}();
constexpr size_t kRegionSize = size_t(1) << kRegionShift;
static_assert(layout.length <= kRegionSize);

uintptr_t regionStart() { return regionTag.value.load(std::memory_order_relaxed) << kRegionShift; }

struct alignas(64) SizeClass {
  // (tag << 32) | (slot index + 1) of the first free slot; the tag,
  // changed by every push and pop, keeps a stale pop from succeeding.
  std::atomic<uint64_t> freeHead{0};
  std::atomic<uint64_t> carved{0};  // bytes of the span made usable
};
constinit std::array<SizeClass, kClasses> classes{};

uintptr_t spanStart(int shift) { return regionStart() + layout.offset[shift - kMinShift]; }

SlotHeader* slotHeader(int shift, uint32_t index) {
  return reinterpret_cast<SlotHeader*>(spanStart(shift) + uintptr_t(index) * slotSize(shift));
}

// The class of an address in the range: the spans lie largest first.
int shiftOf(uintptr_t address) {
  uintptr_t offset = address - regionStart();
  int shift = kMaxShift;
  while (shift > kMinShift && offset >= layout.offset[shift - kMinShift] + spanSize(shift)) --shift;
  return shift;
}

void push(int shift, uint32_t index) {
  SizeClass& c = classes[shift - kMinShift];
  SlotHeader* header = slotHeader(shift, index);
  uint64_t head = c.freeHead.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    header->next.store(uint32_t(head), std::memory_order_relaxed);
    next = (((head >> 32) + 1) << 32) | (uint64_t(index) + 1);
  } while (!c.freeHead.compare_exchange_weak(head, next, std::memory_order_release, std::memory_order_relaxed));
}

// A free slot's index, or -1 when the list is empty.
int64_t pop(int shift) {
  SizeClass& c = classes[shift - kMinShift];
  uint64_t head = c.freeHead.load(std::memory_order_acquire);
  while (uint32_t(head) != 0) {
    uint32_t index = uint32_t(head) - 1;
    // The slot may be taken and reused by another thread meanwhile; its
    // link is then stale and the changed tag fails the exchange.
    uint32_t after = slotHeader(shift, index)->next.load(std::memory_order_relaxed);
    uint64_t next = (((head >> 32) + 1) << 32) | after;
    if (c.freeHead.compare_exchange_weak(head, next, std::memory_order_acquire, std::memory_order_acquire)) {
      return index;
    }
  }
  return -1;
}

// Makes the next piece of the span usable: returns its first slot and
// puts the others on the free list; -1 when the span is used up.
int64_t carve(int shift) {
  SizeClass& c = classes[shift - kMinShift];
  size_t piece = slotSize(shift) > kChunk ? slotSize(shift) : kChunk;
  uint64_t offset = c.carved.fetch_add(piece, std::memory_order_relaxed);
  if (offset + piece > spanSize(shift)) return -1;
  if (mprotect(reinterpret_cast<void*>(spanStart(shift) + offset), piece, PROT_READ | PROT_WRITE) != 0) return -1;
  uint32_t first = uint32_t(offset >> shift);
  for (uint32_t i = 1; i < uint32_t(piece >> shift); ++i) push(shift, first + i);
  return first;
}

}  // namespace

bool ReserveRegion() noexcept {
  // Reserved inaccessible, so it costs neither memory nor commit charge
  // until a piece is made usable; over-reserved to align its start, and
  // kept whole to its aligned end, so that nothing else is ever mapped
  // where InRegion would take it for ours.
  size_t reserved = 2 * kRegionSize;
  void* p = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  uintptr_t start = (uintptr_t(p) + kRegionSize - 1) & ~(kRegionSize - 1);
  if (start > uintptr_t(p)) munmap(p, start - uintptr_t(p));
  uintptr_t end = start + kRegionSize;
  if (uintptr_t(p) + reserved > end) munmap(reinterpret_cast<void*>(end), uintptr_t(p) + reserved - end);
  regionTag.value.store(start >> kRegionShift, std::memory_order_release);
  return true;
}

void* RegionAllocate(size_t size, size_t align, bool zero, SlotHeader** header) noexcept {
  size_t offset = align > kHeaderSize ? align : kHeaderSize;
  if (align > kMaxSampledAlignment || size > slotSize(kMaxShift) - offset) return nullptr;
  int shift = std::bit_width(offset + size - 1);
  if (shift < kMinShift) shift = kMinShift;
  int64_t index = pop(shift);
  if (index < 0) index = carve(shift);
  if (index < 0) return nullptr;
  SlotHeader* slot = slotHeader(shift, uint32_t(index));
  char* block = reinterpret_cast<char*>(slot) + offset;
  // Large slots come fresh or given back, so already zero.
  if (zero && slotSize(shift) < kReturnedSlot) std::memset(block, 0, size);
  *header = slot;
  return block;
}

SlotHeader* HeaderOf(const void* block) noexcept {
  int shift = shiftOf(uintptr_t(block));
  return reinterpret_cast<SlotHeader*>(uintptr_t(block) & ~(slotSize(shift) - 1));
}

size_t RegionUsableSize(const void* block) noexcept {
  int shift = shiftOf(uintptr_t(block));
  uintptr_t slot = uintptr_t(block) & ~(slotSize(shift) - 1);
  return slot + slotSize(shift) - uintptr_t(block);
}

void RegionFree(void* block) noexcept {
  int shift = shiftOf(uintptr_t(block));
  uintptr_t slot = uintptr_t(block) & ~(slotSize(shift) - 1);
  if (slotSize(shift) >= kReturnedSlot) madvise(reinterpret_cast<void*>(slot), slotSize(shift), MADV_DONTNEED);
  push(shift, uint32_t((slot - spanStart(shift)) >> shift));
}

}  // namespace cliframe::prof::internal::heap
