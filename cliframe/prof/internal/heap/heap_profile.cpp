// The "heap" and "allocs" profiles.
#include <fmt/format.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "cliframe/prof/internal/encode/legacy_formats.hpp"
#include "cliframe/prof/internal/encode/profile_builder.hpp"
#include "cliframe/prof/internal/heap/allocator.hpp"
#include "cliframe/prof/internal/heap/sampler.hpp"
#include "cliframe/prof/internal/heap/stack_table.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/threads/stack_text.hpp"

namespace cliframe::prof::internal {

namespace {

constexpr std::string_view kMappingsHeader = "\nMAPPED_LIBRARIES:\n";

// Without cliframe::heap or tcmalloc there is nothing to sample with.
constexpr std::string_view kHowToSample =
    "no samples: the allocator is glibc's malloc; for samples link the program with cliframe::heap, "
    "build with -DCLIFRAME_TCMALLOC=ON or run with LD_PRELOAD=libtcmalloc.so.4, with "
    "TCMALLOC_SAMPLE_PARAMETER=524288 in the environment";

// What each sample of the heap profiles counts, in this order.
std::vector<SampleType> heapSampleTypes() {
  return {{"alloc_objects", "count"}, {"alloc_space", "bytes"}, {"inuse_objects", "count"}, {"inuse_space", "bytes"}};
}

// The samples' note when the sampler's table had no room for their stacks.
constexpr std::string_view kTableFull = "stacks beyond the heap sampler's table";

// One stack of the sampler's table with what its samples stand for.
struct SampledStack {
  std::vector<uintptr_t> stack;  // empty: the table had no room
  int64_t allocObjects, allocBytes, inuseObjects, inuseBytes;
};

// The stacks cliframe::heap has sampled; none unless it serves the
// allocations.
std::vector<SampledStack> sampledStacks() {
  std::vector<SampledStack> stacks;
  if (heap::CurrentAllocator() != heap::Allocator::kSampled) return stacks;
  auto objects = [](const std::atomic<int64_t>& units) {
    return std::llround(double(units.load(std::memory_order_relaxed)) / double(heap::kObjectUnits));
  };
  for (const heap::StackEntry& e : heap::StackEntries()) {
    if (!e.complete.load(std::memory_order_acquire) || e.allocObjects.load(std::memory_order_relaxed) == 0) continue;
    stacks.push_back({{e.frames, e.frames + e.depth},
                      objects(e.allocObjects),
                      e.allocBytes.load(std::memory_order_relaxed),
                      objects(e.inuseObjects),
                      e.inuseBytes.load(std::memory_order_relaxed)});
  }
  return stacks;
}

// The profile of the sampler's stacks, already scaled when they were
// sampled: the period is the rate.
std::string sampledProfile(const std::vector<SampledStack>& stacks, std::string_view defaultType) {
  ProfileBuilder profile(heapSampleTypes(), {"space", "bytes"}, heap::Rate());
  profile.SetDefaultSampleType(defaultType);
  for (const SampledStack& s : stacks) {
    std::vector<int64_t> values = {s.allocObjects, s.allocBytes, s.inuseObjects, s.inuseBytes};
    if (s.stack.empty()) {
      profile.AddUnwalkedSample(kTableFull, values);
    } else {
      profile.AddSample(s.stack, /*firstIsExact=*/false, values);
    }
  }
  return profile.Finish();
}

// The sampler's stacks as a legacy heap profile with the functions named.
// Its counts are scaled already, so the head gives the rate as 1 (a
// reader scales nothing) and a comment gives the true one.
std::string sampledText(const std::vector<SampledStack>& stacks) {
  SampledStack total{};
  for (const SampledStack& s : stacks) {
    total.inuseObjects += s.inuseObjects;
    total.inuseBytes += s.inuseBytes;
    total.allocObjects += s.allocObjects;
    total.allocBytes += s.allocBytes;
  }
  auto counts = [](const SampledStack& s) {
    return fmt::format("{:6}: {:8} [{:6}: {:8}]", s.inuseObjects, s.inuseBytes, s.allocObjects, s.allocBytes);
  };
  std::string text = "heap profile: " + counts(total) + " @ heap_v2/1\n";
  text += fmt::format(
      "# sampled by cliframe::heap every {} bytes on average; the counts are estimates of all allocations\n",
      heap::Rate());
  for (const SampledStack& s : stacks) {
    text += counts(s);
    text += s.stack.empty() ? fmt::format(" @\n#\t{}\n", kTableFull)
                            : AddressList(s.stack) + "\n" + SymbolizedFrames(s.stack, /*firstIsExact=*/false);
  }
  return text;
}

// The sample lines of a heap profile: "<n>: <bytes> [<n>: <bytes>] @ <addresses>".
bool isSampleLine(std::string_view line) {
  return !line.starts_with("heap profile:") && line.find(" @ ") != std::string_view::npos;
}

std::string_view samplesPart(std::string_view profile) {
  return profile.substr(0, profile.find(kMappingsHeader));
}

// The addresses after " @ " of a sample line.
std::vector<uintptr_t> addressesOf(std::string_view line) {
  std::vector<uintptr_t> stack;
  std::istringstream words(std::string(line.substr(line.find(" @ ") + 3)));
  for (std::string word; words >> word;) stack.push_back(uintptr_t(std::strtoull(word.c_str(), nullptr, 16)));
  return stack;
}

// The counts of a sample line: in use, then allocated.
struct heapCounts {
  int64_t inuseObjects = 0, inuseBytes = 0, allocObjects = 0, allocBytes = 0;
};

std::optional<heapCounts> countsOf(std::string_view line) {
  heapCounts c;
  std::string text(line);
  if (std::sscanf(text.c_str(), " %" SCNd64 ": %" SCNd64 " [ %" SCNd64 ": %" SCNd64 "]", &c.inuseObjects,
                  &c.inuseBytes, &c.allocObjects, &c.allocBytes) != 4) {
    return std::nullopt;
  }
  return c;
}

// The sampling rate of the first line, "... @ heap_v2/<rate>"; 0 when none.
int64_t samplingRate(std::string_view profile) {
  std::string_view first = profile.substr(0, profile.find('\n'));
  size_t at = first.find("heap_v2/");
  return at == std::string_view::npos ? 0 : std::strtoll(std::string(first.substr(at + 8)).c_str(), nullptr, 10);
}

// tcmalloc samples an allocation of s bytes with the chance 1 - e^(-s/rate):
// objects of the average size of a line stand for 1/that as many.
std::pair<int64_t, int64_t> unsampled(int64_t objects, int64_t bytes, int64_t rate) {
  if (objects <= 0 || rate <= 1) return {objects, bytes};
  double chance = 1 - std::exp(-(double(bytes) / double(objects)) / double(rate));
  if (chance <= 0) return {objects, bytes};
  return {int64_t(std::llround(double(objects) / chance)), int64_t(std::llround(double(bytes) / chance))};
}

// The profile viewers read: each sampled live allocation's stack with what
// it stands for (unsampled; the period is the sampling rate), allocated and
// in use alike, since tcmalloc keeps only the live ones; defaultType names
// what viewers show first.
std::string heapProfile(const std::optional<std::string>& sample, std::string_view defaultType) {
  int64_t rate = sample ? samplingRate(*sample) : 0;
  ProfileBuilder profile(heapSampleTypes(), {"space", "bytes"}, rate);
  profile.SetDefaultSampleType(defaultType);
  if (!sample) {
    profile.AddComment(kHowToSample);
    return profile.Finish();
  }
  std::istringstream lines{std::string(samplesPart(*sample))};
  for (std::string line; std::getline(lines, line);) {
    if (!isSampleLine(line)) continue;
    std::optional<heapCounts> c = countsOf(line);
    if (!c) continue;
    auto [allocObjects, allocBytes] = unsampled(c->allocObjects, c->allocBytes, rate);
    auto [inuseObjects, inuseBytes] = unsampled(c->inuseObjects, c->inuseBytes, rate);
    profile.AddSample(addressesOf(line), /*firstIsExact=*/false, {allocObjects, allocBytes, inuseObjects, inuseBytes});
  }
  return profile.Finish();
}

// The heap profile at debug, showing defaultType first at debug 0.
void writeHeapAs(const Writer& out, int debug, std::string_view defaultType) {
  std::optional<std::string> sample = TcmallocHeapSample();
  if (!sample && heap::CurrentAllocator() == heap::Allocator::kSampled) {
    std::vector<SampledStack> stacks = sampledStacks();
    if (debug == 0) {
      out(sampledProfile(stacks, defaultType));
      return;
    }
    out(sampledText(stacks) + "\n" + CommentLines(AllocatorStatistics()) + SymbolizerNote());
    return;
  }
  if (debug == 0) {
    out(heapProfile(sample, defaultType));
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
    text.append(kEmptyHeapHead).append("# ").append(kHowToSample).append("\n");
  }
  text.append("\n").append(CommentLines(AllocatorStatistics())).append(SymbolizerNote());
  out(text);
}

}  // namespace

int64_t HeapCount() {
  std::optional<std::string> sample = TcmallocHeapSample();
  if (!sample) return int64_t(sampledStacks().size());
  int64_t count = 0;
  std::istringstream lines{std::string(samplesPart(*sample))};
  for (std::string line; std::getline(lines, line);) count += isSampleLine(line);
  return count;
}

void WriteHeap(const Writer& out, int debug) { writeHeapAs(out, debug, "inuse_space"); }

void WriteAllocs(const Writer& out, int debug) { writeHeapAs(out, debug, "alloc_space"); }

}  // namespace cliframe::prof::internal
