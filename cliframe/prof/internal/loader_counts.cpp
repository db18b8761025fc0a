#include "cliframe/prof/internal/loader_counts.hpp"

#include <link.h>

namespace cliframe::prof::internal {

LoaderCounts CurrentLoaderCounts() {
  LoaderCounts counts;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Every object carries the same counts: the first one tells.
        *static_cast<LoaderCounts*>(data) = {info->dlpi_adds, info->dlpi_subs};
        return 1;
      },
      &counts);
  return counts;
}

}  // namespace cliframe::prof::internal
