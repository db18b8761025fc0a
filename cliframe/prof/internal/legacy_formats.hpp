// Do not depend on directly: the legacy profile formats google-pprof reads.
// Each is followed by the process's mappings (WriteMappings) once written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cliframe::prof::internal {

// A stack seen count times, with a total (wait in nanoseconds, bytes).
struct StackSample {
  std::vector<uintptr_t> stack;  // innermost first
  int64_t count;
  int64_t total;
};

// The binary legacy CPU profile: native-endian machine words, a header
// (0, 3, 0, period in microseconds, 0), one record per sample (count,
// depth, addresses) and the trailer (0, 1, 0). A sample's total is not
// written. google-pprof counts the samples per function.
std::string CpuProfileFormat(const std::vector<StackSample>& samples, int64_t periodMicros);

// The head of the legacy contention profile: "--- contention", the clock
// rate (one cycle a nanosecond, so totals are waits in nanoseconds) and the
// sampling period. One ContentionLine per sample follows.
std::string ContentionHeader(int64_t samplingPeriod);

// "<total> <count> @ <addresses>" and a newline.
std::string ContentionLine(const StackSample& sample);

// The first line of a legacy heap profile that holds no samples; the
// mappings follow under "MAPPED_LIBRARIES:".
std::string EmptyHeapProfileFormat();

}  // namespace cliframe::prof::internal
