// Do not depend on directly: what the process's allocator tells about the
// heap. tcmalloc, when it is the allocator (linked in or preloaded), is
// found at run time by its symbols; otherwise the allocator is glibc's.
#pragma once

#include <optional>
#include <string>

namespace cliframe::prof::internal {

// tcmalloc's heap sample: a legacy heap profile, its mappings included,
// with one line per sampled live allocation (none unless
// TCMALLOC_SAMPLE_PARAMETER is set). None when tcmalloc is not the
// allocator. Thread-safe.
std::optional<std::string> TcmallocHeapSample();

// The allocator's statistics as text lines: tcmalloc's own report, or
// glibc's mallinfo2 fields one "name = value" a line. Thread-safe.
std::string AllocatorStatistics();

// Returns free memory to the system: tcmalloc's ReleaseFreeMemory when it
// is the allocator, else malloc_trim(0). Thread-safe.
void ReleaseFreeMemory();

}  // namespace cliframe::prof::internal
