/*
 * Checks that text appended through a raw pointer lands behind what the string holds, with the
 * unused room cut off again.
 */
#include "cliframe/base/bounded_write.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace cliframe {
namespace {

// A signed minimum has no positive counterpart in its type, so these cases need PutInteger's
// unsigned negation: int8_t -128 gives magnitude 128.
TEST(AppendInteger, WritesEveryWidthToItsExtremes) {
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {[] { std::string s = "n="; AppendInteger(&s, 0); return s; }(), "n=0"},
      {[] { std::string s; AppendInteger(&s, -1); return s; }(), "-1"},
      {[] { std::string s; AppendInteger(&s, std::numeric_limits<int8_t>::min()); return s; }(), "-128"},
      {[] { std::string s; AppendInteger(&s, std::numeric_limits<int64_t>::min()); return s; }(),
       "-9223372036854775808"},
      {[] { std::string s; AppendInteger(&s, std::numeric_limits<uint64_t>::max()); return s; }(),
       "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(AppendBounded, KeepsWhatIsThereAndCutsToWhatWasWritten) {
  std::string s = "ab";
  // The string grows to 12 bytes for the write, then shrinks to 4.
  AppendBounded(&s, 10, [](char* p) { return PutBytes(p, "cd"); });
  EXPECT_EQ(s, "abcd");
}

}  // namespace
}  // namespace cliframe
