// Feeds arbitrary texts to the duration parser, and arbitrary nanosecond
// counts to the formatter. Checks that every duration the parser accepts
// and every count formats into a text that parses back to the same
// duration, and that a text it refuses gets an error that says so.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cliframe/base/duration.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

void checkRoundTrip(Duration d, std::string_view source) {
  std::string text = FormatDuration(d);
  Result<Duration> again = ParseDuration(text);
  Check(again.ok(), "a formatted duration parses",
        std::string(source) + " -> " + text + (again.ok() ? "" : ": " + again.error().message()));
  Check(*again == d, "a formatted duration parses to the same value",
        std::string(source) + " -> " + text + " -> " + std::to_string(again->count()) + " != " +
            std::to_string(d.count()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<Duration> parsed = ParseDuration(text);
  if (parsed.ok()) {
    checkRoundTrip(*parsed, text);
  } else {
    Check(!parsed.error().message().empty(), "a refused duration has an error text", text);
  }
  // The same bytes as a count of nanoseconds reach the values no text of
  // the corpus spells, the extremes included.
  if (size >= sizeof(int64_t)) {
    int64_t count;
    std::memcpy(&count, data, sizeof count);
    checkRoundTrip(Duration(count), std::to_string(count));
  }
  return 0;
}
