// The "heap" and "allocs" profiles.
#include <fmt/format.h>

#include <cstdlib>
#include <sstream>

#include "cliframe/prof/internal/allocator.hpp"
#include "cliframe/prof/internal/legacy_formats.hpp"
#include "cliframe/prof/internal/mappings.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/stack_text.hpp"

namespace cliframe::prof::internal {

namespace {

// Separates the samples from the mappings in what TcmallocHeapSample returns. The text form and
// the count stop here, so a line of the memory map is never taken for a sample.
constexpr std::string_view kMappingsHeader = "\nMAPPED_LIBRARIES:\n";

// Without tcmalloc there is nothing to sample with.
constexpr std::string_view kHowToSample =
    "# no samples: the allocator is glibc's malloc; for samples build with -DCLIFRAME_TCMALLOC=ON "
    "or run with LD_PRELOAD=libtcmalloc.so.4, with TCMALLOC_SAMPLE_PARAMETER=524288 in the environment\n";

// The sample lines of a heap profile: "<n>: <bytes> [<n>: <bytes>] @ <addresses>".
bool isSampleLine(std::string_view line) {
  // The heading line has an " @ " of its own, as in "@ heap_v2/0", so its prefix rules it out;
  // otherwise HeapCount would be one too high.
  return !line.starts_with("heap profile:") && line.find(" @ ") != std::string_view::npos;
}

std::string_view samplesPart(std::string_view profile) {
  // When the heading is absent, find gives npos and substr keeps the whole text.
  return profile.substr(0, profile.find(kMappingsHeader));
}

// The addresses after " @ " of a sample line.
std::vector<uintptr_t> addressesOf(std::string_view line) {
  std::vector<uintptr_t> stack;
  // Call this only on a line that isSampleLine accepts: without " @ ", npos + 3 would wrap round
  // to 2 and parsing would start inside the counts.
  std::istringstream words(std::string(line.substr(line.find(" @ ") + 3)));
  for (std::string word; words >> word;) stack.push_back(uintptr_t(std::strtoull(word.c_str(), nullptr, 16)));
  return stack;
}

}  // namespace

// Counts sample lines, not the objects they stand for: "3: 300 [5: 500] @ 0x1 0x2" adds one.
int64_t HeapCount() {
  std::optional<std::string> sample = TcmallocHeapSample();
  if (!sample) return 0;
  int64_t count = 0;
  std::istringstream lines{std::string(samplesPart(*sample))};
  for (std::string line; std::getline(lines, line);) count += isSampleLine(line);
  return count;
}

void WriteHeap(const Writer& out, int debug) {
  std::optional<std::string> sample = TcmallocHeapSample();
  if (debug == 0) {
    if (sample) {
      out(*sample);  // mappings included
      return;
    }
    // This text ends with the MAPPED_LIBRARIES heading, so the mappings must be written straight
    // after it.
    out(EmptyHeapProfileFormat());
    WriteMappings(out);
    return;
  }
  std::string text;
  if (sample) {
    std::istringstream lines{std::string(samplesPart(*sample))};
    for (std::string line; std::getline(lines, line);) {
      text.append(line).append("\n");
      if (isSampleLine(line)) text += SymbolizedFrames(addressesOf(line), /*firstIsExact=*/false);
    }
  } else {
    std::string head = EmptyHeapProfileFormat();
    // Keeps the first line only, since the text form lists no mappings to go under the other
    // heading.
    text.append(head, 0, head.find('\n') + 1).append(kHowToSample);
  }
  text.append("\n").append(CommentLines(AllocatorStatistics())).append(SymbolizerNote());
  out(text);
}

}  // namespace cliframe::prof::internal
