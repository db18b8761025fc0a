#include "cliframe/structlog/timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace cliframe::structlog {
namespace {

using std::chrono::nanoseconds;

// 2019-03-01T09:20:30Z
constexpr std::int64_t kSecond = 1551432030;

TimePoint at(std::int64_t second, std::int64_t nanos = 0) {
  return TimePoint(nanoseconds(second * 1'000'000'000 + nanos));
}

ZoneOffset fixed(int seconds) {
  return [seconds](std::int64_t) { return seconds; };
}

std::string text(const Timestamp& stamp, TimePoint t) {
  std::string out;
  stamp.Append(t, &out);
  return out;
}

TEST(TimestampTest, WritesRfc3339WithTrimmedNanoseconds) {
  struct Case {
    int offset;
    TimePoint time;
    const char* text;
  };
  const Case cases[] = {
      {0, at(kSecond), "2019-03-01T09:20:30Z"},
      {3600, at(kSecond, 500'000'000), "2019-03-01T10:20:30.5+01:00"},
      {0, at(kSecond, 1), "2019-03-01T09:20:30.000000001Z"},
      {0, at(kSecond, 123'456'780), "2019-03-01T09:20:30.12345678Z"},
      // West of UTC, across midnight into the previous day; half-hour zones.
      {-10 * 3600, at(kSecond), "2019-02-28T23:20:30-10:00"},
      {5 * 3600 + 1800, at(kSecond), "2019-03-01T14:50:30+05:30"},
      {-(3 * 3600 + 1800), at(kSecond), "2019-03-01T05:50:30-03:30"},
      // Leap day, the epoch and before it.
      {0, at(951782400), "2000-02-29T00:00:00Z"},
      {0, at(0), "1970-01-01T00:00:00Z"},
      {0, at(-1, 999'999'999), "1969-12-31T23:59:59.999999999Z"},
      // The ends of the nanosecond range.
      {0, TimePoint(nanoseconds(INT64_MIN)), "1677-09-21T00:12:43.145224192Z"},
      {0, TimePoint(nanoseconds(INT64_MAX)), "2262-04-11T23:47:16.854775807Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(Timestamp(fixed(c.offset)), c.time), c.text);
}

TEST(TimestampTest, CachedSecondBelongsToItsZone) {
  // Two zones formatting the same second on one thread, then the next second.
  Timestamp utc(fixed(0));
  Timestamp paris(fixed(3600));
  EXPECT_EQ(text(utc, at(kSecond)), "2019-03-01T09:20:30Z");
  EXPECT_EQ(text(paris, at(kSecond, 25)), "2019-03-01T10:20:30.000000025+01:00");
  EXPECT_EQ(text(utc, at(kSecond, 7)), "2019-03-01T09:20:30.000000007Z");
  EXPECT_EQ(text(utc, at(kSecond + 1)), "2019-03-01T09:20:31Z");
}

TEST(TimestampTest, AsksTheZoneForTheInstant) {
  // A zone whose offset changes: the text follows the offset of each second.
  Timestamp summer([](std::int64_t second) { return second < kSecond ? 3600 : 7200; });
  EXPECT_EQ(text(summer, at(kSecond - 1)), "2019-03-01T10:20:29+01:00");
  EXPECT_EQ(text(summer, at(kSecond)), "2019-03-01T11:20:30+02:00");
}

}  // namespace
}  // namespace cliframe::structlog
