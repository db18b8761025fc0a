/*
 * Reports on and trims the process's heap through whichever allocator serves malloc, looked up by
 * symbol on each call. The public functions ask tcmallocExtension() first; when it yields null,
 * they use glibc's calls or return nothing.
 */
#include "cliframe/prof/internal/allocator.hpp"

#include <dlfcn.h>
#include <gperftools/malloc_extension.h>
#include <malloc.h>

#include <fmt/format.h>

namespace cliframe::prof::internal {

namespace {

// tcmalloc is the allocator when malloc is its own: a tcmalloc loaded
// later, beside glibc's malloc, allocates nothing.
bool tcmallocIsAllocator() {
  void* tcMalloc = dlsym(RTLD_DEFAULT, "tc_malloc");
  return tcMalloc != nullptr && tcMalloc == dlsym(RTLD_DEFAULT, "malloc");
}

// tcmalloc's extension object. Only its virtual functions are called, so
// nothing of tcmalloc is linked.
MallocExtension* tcmallocExtension() {
  if (!tcmallocIsAllocator()) return nullptr;
  // The mangled name is that of the static MallocExtension::instance(), and the null test covers a
  // process where the lookup fails.
  auto instance = reinterpret_cast<MallocExtension* (*)()>(dlsym(RTLD_DEFAULT, "_ZN15MallocExtension8instanceEv"));
  return instance != nullptr ? instance() : nullptr;
}

}  // namespace

std::optional<std::string> TcmallocHeapSample() {
  MallocExtension* tcmalloc = tcmallocExtension();
  if (tcmalloc == nullptr) return std::nullopt;
  std::string sample;
  tcmalloc->GetHeapSample(&sample);
  return sample;
}

std::string AllocatorStatistics() {
  if (MallocExtension* tcmalloc = tcmallocExtension()) {
    // GetStats fills a buffer of fixed size, so the report is limited to 16 KiB with its NUL;
    // zeroing makes an unwritten buffer an empty string.
    char report[16 * 1024] = {};
    tcmalloc->GetStats(report, sizeof report);
    return report;
  }
  // The struct keyword is needed because the function mallinfo2 hides the type of the same name.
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

void ReleaseFreeMemory() {
  if (MallocExtension* tcmalloc = tcmallocExtension()) {
    tcmalloc->ReleaseFreeMemory();
    return;
  }
  malloc_trim(0);
}

}  // namespace cliframe::prof::internal
