// Do not depend on directly: the lines of the legacy profile formats that
// the text forms of the named profiles (debug 1) are made of.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cliframe::prof::internal {

// A stack seen count times, with a total (wait in nanoseconds, bytes).
struct StackSample {
  std::vector<uintptr_t> stack;  // innermost first
  int64_t count;
  int64_t total;
};

// The head of the legacy contention profile: "--- contention", the clock
// rate (one cycle a nanosecond, so totals are waits in nanoseconds) and the
// sampling period. One ContentionLine per sample follows.
std::string ContentionHeader(int64_t samplingPeriod);

// "<total> <count> @ <addresses>" and a newline.
std::string ContentionLine(const StackSample& sample);

// The first line of a legacy heap profile that holds no samples.
inline constexpr std::string_view kEmptyHeapHead = "heap profile:      0:        0 [     0:        0] @ heap_v2/0\n";

}  // namespace cliframe::prof::internal
