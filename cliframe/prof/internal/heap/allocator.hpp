// Do not depend on directly: what the process's allocator tells about the
// heap. tcmalloc, when it is the allocator (linked in, or preloaded, and
// then deferred to by cliframe::heap), is found at run time by its symbols;
// otherwise the allocator is glibc's, whether cliframe::heap samples it or
// not.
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

// Fixes glibc's threshold for mapping blocks at its starting value, so that
// large blocks are always mapped and unmapped on their own. Left to
// itself, glibc raises the threshold once it has seen a large block
// unmapped, and the next ones come from the arena of the allocating
// thread, which keeps the pages once they are freed when they end at its
// top, malloc_trim or not: libprofiler's sample buffers (some 10 MB a
// profile) would stay resident. Nothing under tcmalloc. Thread-safe.
void KeepLargeBlocksMapped();

// Returns free memory to the system: tcmalloc's ReleaseFreeMemory when it
// is the allocator, else malloc_trim(0). Thread-safe.
void ReleaseFreeMemory();

}  // namespace cliframe::prof::internal
