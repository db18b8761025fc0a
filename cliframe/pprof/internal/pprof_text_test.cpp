/*
 * Checks the three number parsers with tables of texts and wanted results, where nullopt means
 * refused. The escaping functions are not exercised here.
 */
#include "cliframe/pprof/internal/pprof_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace cliframe::pprof::internal {
namespace {

TEST(PprofText, IntegersAreSignedDecimalOrNothing) {
  struct Case {
    std::string text;
    std::optional<int64_t> value;
  } cases[] = {
      {"42", 42}, {"-5", -5}, {"+7", 7}, {"0", 0}, {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt}, {"", std::nullopt},
      {"1.5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"abc", std::nullopt},
      {"+-1", std::nullopt}, {"0x10", std::nullopt}, {"+", std::nullopt},
  };
  // The tables hold both ends of the signed range and the first value past the top; streaming the
  // text names the failing case.
  for (const Case& c : cases) EXPECT_EQ(ParseInt64(c.text), c.value) << c.text;
}

TEST(PprofText, FloatsAreDecimalWithExponentOrTheSpecialWords) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"0.5", 0.5}, {"-3", -3}, {"+2.25", 2.25}, {"1e3", 1000}, {".5", 0.5}, {"inf", INFINITY},
      {"-Infinity", -INFINITY}, {"", std::nullopt}, {"x", std::nullopt}, {"1.5s", std::nullopt},
      {"1e999", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFloat64(c.text), c.value) << c.text;
  // NaN equals nothing, itself included, so it cannot sit in the table and is checked with isnan.
  ASSERT_TRUE(ParseFloat64("NaN").has_value());
  EXPECT_TRUE(std::isnan(*ParseFloat64("NaN")));
}

TEST(PprofText, AddressesTakeTheirBaseFromThePrefix) {
  struct Case {
    std::string text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0x4005d0", 0x4005d0}, {"0X4005D0", 0x4005d0}, {"0777", 0777}, {"4195792", 4195792}, {"0", 0},
      {"00", 0}, {"0xffffffffffffffff", UINT64_MAX}, {"0x10000000000000000", std::nullopt},
      {"18446744073709551616", std::nullopt}, {"08", std::nullopt}, {"0x", std::nullopt},
      {"0xg", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt}, {"", std::nullopt},
      {"12ab", std::nullopt}, {"0x-1", std::nullopt}, {"0x0x1", std::nullopt},
  };
  // "0777" is octal in the text and in the C++ literal alike, 511 on both sides; "08" is refused
  // because 8 is no octal digit, and "0x10000000000000000" is 2^64, one past the maximum.
  for (const Case& c : cases) EXPECT_EQ(ParseAddress(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace cliframe::pprof::internal
