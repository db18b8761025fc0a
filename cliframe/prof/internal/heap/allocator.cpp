#include "cliframe/prof/internal/heap/allocator.hpp"

#include <dlfcn.h>
#include <gperftools/malloc_extension.h>
#include <malloc.h>

#include <fmt/format.h>

#include "cliframe/prof/internal/heap/sampler.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"

namespace cliframe::prof::internal {

namespace {

// glibc's starting threshold for mapping a block on its own.
constexpr int kMmapThreshold = 128 * 1024;

// tcmalloc is the allocator when malloc is its own, or when cliframe::heap
// defers to it: a tcmalloc loaded later, beside glibc's malloc, allocates
// nothing.
bool tcmallocIsAllocator() {
  ProfilingSignalsBlocked blocked;
  void* tcMalloc = dlsym(RTLD_DEFAULT, "tc_malloc");
  return tcMalloc != nullptr && (tcMalloc == dlsym(RTLD_DEFAULT, "malloc") || tcMalloc == heap::DeferredMalloc());
}

// A function of tcmalloc's C interface, when tcmalloc is the allocator.
template <class F>
F tcmallocFunction(const char* name) {
  if (!tcmallocIsAllocator()) return nullptr;
  ProfilingSignalsBlocked blocked;
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

// The heap sample has no C interface: it is a virtual function of
// tcmalloc's extension object, called through its vtable so that nothing of
// tcmalloc is linked. The sanitizer's check of the object's dynamic type
// would need tcmalloc's type information, which is not linked either.
__attribute__((no_sanitize("vptr"))) std::optional<std::string> TcmallocHeapSample() {
  auto instance = tcmallocFunction<MallocExtension* (*)()>("_ZN15MallocExtension8instanceEv");
  if (instance == nullptr) return std::nullopt;
  std::string sample;
  instance()->GetHeapSample(&sample);
  return sample;
}

std::string AllocatorStatistics() {
  if (auto getStats = tcmallocFunction<void (*)(char*, int)>("MallocExtension_GetStats")) {
    char report[16 * 1024] = {};
    getStats(report, sizeof report);
    return report;
  }
  struct mallinfo2 info = mallinfo2();
  return fmt::format(
      "glibc malloc statistics (mallinfo2)\n"
      "arena = {} (bytes taken from the system outside mmap)\n"
      "ordblks = {} (free chunks)\n"
      "hblks = {} (chunks mapped with mmap)\n"
      "hblkhd = {} (bytes in chunks mapped with mmap)\n"
      "uordblks = {} (bytes in use)\n"
      "fordblks = {} (bytes free)\n"
      "keepcost = {} (free bytes at the top that malloc_trim can return)\n",
      info.arena, info.ordblks, info.hblks, info.hblkhd, info.uordblks, info.fordblks, info.keepcost);
}

void KeepLargeBlocksMapped() {
  if (tcmallocIsAllocator()) return;
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

void ReleaseFreeMemory() {
  if (auto release = tcmallocFunction<void (*)()>("MallocExtension_ReleaseFreeMemory")) {
    release();
    return;
  }
  malloc_trim(0);
}

}  // namespace cliframe::prof::internal
