/*
 * Turns the recorded words into profile samples: the header is checked, each record becomes one
 * AddSample call, and the builder's Finish names and encodes the result. When the header fails the
 * check, the period stays 0 and the profile comes out without samples.
 */
#include "cliframe/prof/internal/encode/cpu_profile_proto.hpp"

#include <cstring>
#include <vector>

#include "cliframe/prof/internal/encode/profile_builder.hpp"

namespace cliframe::prof::internal {

namespace {

constexpr size_t kHeaderWords = 5;
// Above it a header is not libprofiler's, whose period is 1 s at the most.
constexpr uintptr_t kMaxPeriodMicros = 1000000;

}  // namespace

std::string CpuProfileProto(std::string_view recorded, std::chrono::nanoseconds duration) {
  std::vector<uintptr_t> words(recorded.size() / sizeof(uintptr_t));
  if (!words.empty()) std::memcpy(words.data(), recorded.data(), words.size() * sizeof(uintptr_t));
  uintptr_t periodMicros = 0;
  if (words.size() >= kHeaderWords && words[0] == 0 && words[1] == 3 && words[3] <= kMaxPeriodMicros) {
    periodMicros = words[3];
  }
  int64_t periodNanos = int64_t(periodMicros) * 1000;
  ProfileBuilder builder({{"samples", "count"}, {"cpu", "nanoseconds"}}, {"cpu", "nanoseconds"}, periodNanos);
  builder.SetDuration(duration);
  if (periodMicros != 0) {
    std::vector<uintptr_t> stack;
    for (size_t at = kHeaderWords; at + 2 <= words.size();) {
      uintptr_t count = words[at];
      uintptr_t depth = words[at + 1];
      // The loop condition keeps at + 2 within words, so this subtraction cannot wrap, while at +
      // 2 + depth could overflow for a huge depth.
      if (count == 0 || depth > words.size() - at - 2) break;  // the trailer, or a record cut short
      stack.assign(words.begin() + std::ptrdiff_t(at + 2), words.begin() + std::ptrdiff_t(at + 2 + depth));
      // At a period of 10000 microseconds, a count of 3 gives the values 3 and 30,000,000.
      builder.AddSample(stack, /*firstIsExact=*/true, {int64_t(count), int64_t(count) * periodNanos});
      at += 2 + depth;
    }
  }
  return builder.Finish();
}

}  // namespace cliframe::prof::internal
