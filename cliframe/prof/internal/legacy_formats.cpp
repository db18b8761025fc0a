/*
 * Turns stack samples into the bytes and lines of the legacy profile formats, leaving the
 * process's mappings for the caller to append.
 */
#include "cliframe/prof/internal/legacy_formats.hpp"

#include <fmt/format.h>

#include "cliframe/prof/internal/stack_text.hpp"

namespace cliframe::prof::internal {

std::string CpuProfileFormat(const std::vector<StackSample>& samples, int64_t periodMicros) {
  // One sample with three addresses gives 5 + 2 + 3 + 3 = 13 words, which is 104 bytes where a
  // word has 8.
  std::vector<uintptr_t> words = {0, 3, 0, uintptr_t(periodMicros), 0};
  for (const StackSample& sample : samples) {
    words.push_back(uintptr_t(sample.count));
    words.push_back(sample.stack.size());
    words.insert(words.end(), sample.stack.begin(), sample.stack.end());
  }
  words.insert(words.end(), {0, 1, 0});
  return std::string(reinterpret_cast<const char*>(words.data()), words.size() * sizeof(uintptr_t));
}

std::string ContentionHeader(int64_t samplingPeriod) {
  return fmt::format("--- contention\ncycles/second=1000000000\nsampling period={}\n", samplingPeriod);
}

std::string ContentionLine(const StackSample& sample) {
  // No space stands before the last field because AddressList brings its own separator.
  return fmt::format("{} {}{}\n", sample.total, sample.count, AddressList(sample.stack));
}

std::string EmptyHeapProfileFormat() {
  return "heap profile:      0:        0 [     0:        0] @ heap_v2/0\n\nMAPPED_LIBRARIES:\n";
}

}  // namespace cliframe::prof::internal
