// The "block" and "mutex" profiles: the contention records with the stacks
// that waited.
#include <algorithm>

#include "cliframe/prof/contention.hpp"
#include "cliframe/prof/internal/encode/legacy_formats.hpp"
#include "cliframe/prof/internal/encode/profile_builder.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/threads/stack_text.hpp"
#include "cliframe/prof/rates.hpp"

namespace cliframe::prof::internal {

namespace {

// The records as they were sampled, each a count of events and their
// total wait; the period is the rate they were sampled at (at least 1:
// with profiling off there are no new records, and the old ones were
// taken one for one at the least).
std::string contentionProfile(const std::vector<ContentionRecord>& records, int64_t samplingPeriod) {
  ProfileBuilder profile({{"contentions", "count"}, {"delay", "nanoseconds"}}, {"contentions", "count"},
                         std::max<int64_t>(samplingPeriod, 1));
  // The innermost frame is the waiting call's caller: a return address
  // like the rest.
  for (const ContentionRecord& r : records) profile.AddSample(r.stack, /*firstIsExact=*/false, {r.count, r.delayNanos});
  return profile.Finish();
}

void writeContention(const Writer& out, int debug, const std::vector<ContentionRecord>& records,
                     int64_t samplingPeriod) {
  if (debug == 0) {
    out(contentionProfile(records, samplingPeriod));
    return;
  }
  std::string text = ContentionHeader(std::max<int64_t>(samplingPeriod, 1));
  for (const ContentionRecord& r : records) {
    text += ContentionLine({r.stack, r.count, r.delayNanos});
    text += SymbolizedFrames(r.stack, /*firstIsExact=*/false);
  }
  out(text + SymbolizerNote());
}

}  // namespace

int64_t BlockCount() { return int64_t(BlockRecords().size()); }

void WriteBlock(const Writer& out, int debug) { writeContention(out, debug, BlockRecords(), BlockProfileRate()); }

int64_t MutexCount() { return int64_t(MutexRecords().size()); }

void WriteMutex(const Writer& out, int debug) {
  // A negative fraction reads the current one and changes nothing.
  writeContention(out, debug, MutexRecords(), SetMutexProfileFraction(-1));
}

}  // namespace cliframe::prof::internal
