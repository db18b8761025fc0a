// The "block" and "mutex" profiles: the contention records with the stacks
// that waited, written at debug 0 in the legacy contention format.
#include <algorithm>

#include "cliframe/prof/contention.hpp"
#include "cliframe/prof/internal/legacy_formats.hpp"
#include "cliframe/prof/internal/mappings.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/stack_text.hpp"
#include "cliframe/prof/rates.hpp"

namespace cliframe::prof::internal {

namespace {

void writeContention(const Writer& out, int debug, const std::vector<ContentionRecord>& records,
                     int64_t samplingPeriod) {
  // google-pprof divides by the period; with profiling off there are no
  // new records, and the old ones were taken one for one at the least.
  std::string text = ContentionHeader(std::max<int64_t>(samplingPeriod, 1));
  for (const ContentionRecord& r : records) {
    text += ContentionLine({r.stack, r.count, r.delayNanos});
    // The innermost frame is the waiting call's caller: a return address
    // like the rest.
    if (debug != 0) text += SymbolizedFrames(r.stack, /*firstIsExact=*/false);
  }
  if (debug != 0) {
    out(text + SymbolizerNote());
    return;
  }
  out(text);
  WriteMappings(out);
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
