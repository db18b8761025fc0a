/*
 * Checks duration parsing and formatting against tables of literal cases, comparing exact
 * nanosecond counts and exact message texts. The tables dwell on the edges of the signed 64-bit
 * range, where the negative side reaches one nanosecond further than the positive. The formatting
 * test also feeds its output back through the parser, so a change to either function can fail it.
 */
#include "cliframe/base/duration.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace cliframe {
namespace {

using std::chrono::nanoseconds;

TEST(ParseDuration, AcceptsTheTextForm) {
  // "-1.5h" adds 1 * 3.6e12 and 5 * (3.6e12 / 10) to get 5.4e12, and the sign is applied last. The
  // long run of threes has more digits than the fraction reader accumulates; the surplus is
  // skipped and the result truncated to whole nanoseconds.
  struct Case {
    const char* text;
    int64_t ns;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"1s", 1'000'000'000},
      {"300ms", 300'000'000},
      {"-1.5h", -5'400'000'000'000},
      {"1h30m", 5'400'000'000'000},
      {"2us", 2'000},
      {"2\xC2\xB5s", 2'000},
      {"2\xCE\xBCs", 2'000},
      {"7ns", 7},
      {".5s", 500'000'000},
      {"1.s", 1'000'000'000},
      {"1.000000001s", 1'000'000'001},
      {"0.333333333333333333333s", 333'333'333},
      {"9223372036854775807ns", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808ns", std::numeric_limits<int64_t>::min()},
      {"2562047h47m16.854775807s", std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    Result<Duration> d = ParseDuration(c.text);
    ASSERT_TRUE(d.ok()) << c.text << ": " << d.error().message();
    EXPECT_EQ(d->count(), c.ns) << c.text;
  }
}

TEST(ParseDuration, RejectsWithMessagesThatQuoteTheText) {
  // A unit runs up to the next digit or point, so "1s 2s" reports "s " with its space. In the
  // doubled 9223372036854775808ns the second term is refused before the addition, which would
  // otherwise wrap to 0.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"abc", "invalid duration \"abc\""},
      {".s", "invalid duration \".s\""},
      {"1", "missing unit in duration \"1\""},
      {"1s2", "missing unit in duration \"1s2\""},
      {"3x", "unknown unit \"x\" in duration \"3x\""},
      {"1d", "unknown unit \"d\" in duration \"1d\""},
      {"9223372036854775808ns", "invalid duration \"9223372036854775808ns\""},
      {"-9223372036854775809ns", "invalid duration \"-9223372036854775809ns\""},
      {"2562048h", "invalid duration \"2562048h\""},
      {"99999999999999999999s", "invalid duration \"99999999999999999999s\""},
      {"9223372036854775808ns9223372036854775808ns", "invalid duration \"9223372036854775808ns9223372036854775808ns\""},
      {"1s 2s", "unknown unit \"s \" in duration \"1s 2s\""},
  };
  for (const auto& c : cases) {
    Result<Duration> d = ParseDuration(c.text);
    EXPECT_FALSE(d.ok()) << c.text;
    EXPECT_EQ(d.error().message(), c.message) << c.text;
  }
}

TEST(FormatDuration, WritesWhatParseReadsBack) {
  // The minimum has no positive int64_t counterpart, so its magnitude is formed in unsigned
  // arithmetic.
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1'100, "1.1\xC2\xB5s"},
      {2'200'000, "2.2ms"},
      {1'000'000'000, "1s"},
      {1'500'000'000, "1.5s"},
      {-1'500'000'000, "-1.5s"},
      {5'400'000'000'000, "1h30m0s"},
      {61'000'000'000, "1m1s"},
      {std::numeric_limits<int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(nanoseconds(c.ns)), c.text);
    Result<Duration> back = ParseDuration(FormatDuration(nanoseconds(c.ns)));
    ASSERT_TRUE(back.ok()) << c.text;
    EXPECT_EQ(back->count(), c.ns);
  }
}

}  // namespace
}  // namespace cliframe
