#include "cliframe/prof/internal/heap/sampler.hpp"

#include <unwind.h>

#include <atomic>
#include <cmath>

#include "cliframe/prof/internal/heap/stack_table.hpp"

namespace cliframe::prof::internal::heap {

namespace {

constinit std::atomic<Allocator> allocator{Allocator::kUnknown};
constinit std::atomic<void*> deferredMalloc{nullptr};

// The region and the table, made by the first sample.
enum class Readiness { kNone, kMaking, kReady, kFailed };
constinit std::atomic<Readiness> readiness{Readiness::kNone};

// Set while this thread samples: what it allocates meanwhile is not.
constinit thread_local bool sampling = false;

bool ready() noexcept {
  Readiness r = readiness.load(std::memory_order_acquire);
  if (r == Readiness::kReady) return true;
  // Another thread making them skips this sample rather than wait.
  if (r != Readiness::kNone || !readiness.compare_exchange_strong(r, Readiness::kMaking)) return false;
  bool made = ReserveRegion() && MakeStackTable();
  readiness.store(made ? Readiness::kReady : Readiness::kFailed, std::memory_order_release);
  return made;
}

// Frames above the allocator's own, the allocation function and those
// it inlines, which the walk passes before it finds the caller.
constexpr size_t kOwnFrames = 16;

struct Walk {
  uintptr_t frames[kMaxFrames + kOwnFrames];
  size_t depth = 0;
};

_Unwind_Reason_Code step(_Unwind_Context* context, void* arg) {
  auto* walk = static_cast<Walk*>(arg);
  uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  walk->frames[walk->depth++] = ip;
  return walk->depth == std::size(walk->frames) ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Records the sample of block in the table and in its header.
void record(SlotHeader* header, size_t size, int64_t rate, uintptr_t caller) {
  Walk walk;
  _Unwind_Backtrace(step, &walk);
  size_t first = 0;
  while (first < walk.depth && walk.frames[first] != caller) ++first;
  if (first == walk.depth) first = 0;
  size_t depth = walk.depth - first;
  if (depth > kMaxFrames) depth = kMaxFrames;
  uint32_t index = FindOrAddStack({walk.frames + first, depth});

  Weight weight = WeightOf(size, rate);
  header->stack = index;
  header->size = size;
  header->objects = std::llround(weight.objects * double(kObjectUnits));
  header->bytes = std::llround(weight.bytes);
  StackEntry& entry = StackAt(index);
  entry.allocObjects.fetch_add(header->objects, std::memory_order_relaxed);
  entry.allocBytes.fetch_add(header->bytes, std::memory_order_relaxed);
  entry.inuseObjects.fetch_add(header->objects, std::memory_order_relaxed);
  entry.inuseBytes.fetch_add(header->bytes, std::memory_order_relaxed);
}

}  // namespace

void SetAllocator(Allocator a, void* deferred) noexcept {
  deferredMalloc.store(deferred, std::memory_order_relaxed);
  allocator.store(a, std::memory_order_release);
}

Allocator CurrentAllocator() noexcept { return allocator.load(std::memory_order_acquire); }

void* DeferredMalloc() noexcept { return deferredMalloc.load(std::memory_order_relaxed); }

void* SampleAllocation(size_t size, size_t align, bool zero, uintptr_t caller) noexcept {
  switch (allocator.load(std::memory_order_relaxed)) {
    case Allocator::kSampled: break;
    case Allocator::kDeferred: PauseCountdown(); return nullptr;
    case Allocator::kUnknown:  // the replacement decides at this very call
      return nullptr;
  }
  if (sampling || !NextSample(size) || !ready()) return nullptr;
  sampling = true;
  SlotHeader* header = nullptr;
  void* block = RegionAllocate(size, align, zero, &header);
  if (block != nullptr) record(header, size, Rate(), caller);
  sampling = false;
  return block;
}

void FreeSampled(void* block) noexcept {
  SlotHeader* header = HeaderOf(block);
  StackEntry& entry = StackAt(header->stack);
  entry.inuseObjects.fetch_sub(header->objects, std::memory_order_relaxed);
  entry.inuseBytes.fetch_sub(header->bytes, std::memory_order_relaxed);
  RegionFree(block);
}

size_t SampledSize(const void* block) noexcept { return HeaderOf(block)->size; }

}  // namespace cliframe::prof::internal::heap
