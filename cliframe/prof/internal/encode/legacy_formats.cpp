/*
 * Builds the contention profile's text; no state is kept between calls, so the caller puts the
 * header before the lines.
 */
#include "cliframe/prof/internal/encode/legacy_formats.hpp"

#include <fmt/format.h>

#include "cliframe/prof/internal/threads/stack_text.hpp"

namespace cliframe::prof::internal {

std::string ContentionHeader(int64_t samplingPeriod) {
  return fmt::format("--- contention\ncycles/second=1000000000\nsampling period={}\n", samplingPeriod);
}

std::string ContentionLine(const StackSample& sample) {
  // The total goes before the count, the reverse of their order in StackSample.
  return fmt::format("{} {}{}\n", sample.total, sample.count, AddressList(sample.stack));
}

}  // namespace cliframe::prof::internal
