#include "cliframe/prof/internal/mappings.hpp"

#include "cliframe/prof/internal/proc_file.hpp"

namespace cliframe::prof::internal {

namespace {

// Some 100 bytes a mapping: room for a few hundred thousand of them.
constexpr size_t kMapsLimit = 32 * 1024 * 1024;

}  // namespace

void WriteMappings(const Writer& out) {
  // Read whole before writing: the writer may map memory and change the
  // file under the reader.
  if (std::optional<std::string> maps = ReadProcFile("/proc/self/maps", kMapsLimit)) out(*maps);
}

}  // namespace cliframe::prof::internal
