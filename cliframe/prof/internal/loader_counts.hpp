// Do not depend on directly: whether the process maps the same libraries as
// before, told by the dynamic loader's counts.
#pragma once

namespace cliframe::prof::internal {

// How many objects the dynamic loader has loaded and unloaded so far: when
// neither count moved, the process maps the same libraries.
struct LoaderCounts {
  unsigned long long adds = 0, subs = 0;
  bool operator==(const LoaderCounts&) const = default;
};

// The loader's counts now. Takes the loader's lock (dl_iterate_phdr), so
// call it with the profiling signals blocked.
LoaderCounts CurrentLoaderCounts();

}  // namespace cliframe::prof::internal
