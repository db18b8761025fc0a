/*
 * Turns the sampler's recording into an encoded profile by feeding a ProfileBuilder one sample per
 * recorded stack.
 */
#include "cliframe/prof/internal/cpu/cpu_profile_proto.hpp"

#include "cliframe/prof/internal/encode/profile_builder.hpp"

namespace cliframe::prof::internal::cpu {

std::string CpuProfileProto(const Recording& recording, int64_t periodNanos, std::chrono::nanoseconds duration) {
  ProfileBuilder builder({{"samples", "count"}, {"cpu", "nanoseconds"}}, {"cpu", "nanoseconds"}, periodNanos);
  builder.SetDuration(duration);
  for (const std::string& comment : recording.comments) builder.AddComment(comment);
  std::vector<SampleLabel> labels;
  for (const RecordedStack& stack : recording.stacks) {
    labels.clear();
    for (const auto& [key, value] : stack.labels) labels.push_back({key, value});
    // The order matches the sample types given to the builder: with a period of 10,000,000 ns, 3
    // periods give {3, 30,000,000}.
    std::vector<int64_t> values = {stack.periods, stack.periods * periodNanos};
    if (stack.stopped.empty()) {
      builder.AddSample(stack.frames, /*firstIsExact=*/true, values, labels);
    } else {
      // The reason becomes a bracketed frame, so a stack recorded with no frames at all still
      // shows why.
      builder.AddSampleEndingInNote(stack.frames, /*firstIsExact=*/true, "[" + stack.stopped + "]", values, labels);
    }
  }
  return builder.Finish();
}

}  // namespace cliframe::prof::internal::cpu
