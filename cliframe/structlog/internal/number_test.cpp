/*
 * Checks both number styles side by side from one table, with rows on either side of each switch
 * between plain and exponent form, then the special values of the text style.
 */
#include "cliframe/structlog/internal/number.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace cliframe::structlog::internal {
namespace {

struct NumberCase {
  double value;
  const char* text;  // the text layouts
  const char* json;  // the JSON format
};

TEST(NumberTest, TextAndJsonForms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // 0.1 + 0.2 needs all 17 digits to read back. 1.2345678901234567e20 also has 17, so its plain
  // JSON form is filled up with four zeros to 21 digits. The largest double and the smallest
  // positive one, 5e-324, mark the ends of the range.
  const NumberCase cases[] = {
      {0, "0", "0"},
      {-0.0, "-0", "0"},
      {1, "1", "1"},
      {-2.5, "-2.5", "-2.5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      // The text layouts switch to exponent form at 1e+06, JSON only at 1e21.
      {123456, "123456", "123456"},
      {123456.7, "123456.7", "123456.7"},
      {1000000, "1e+06", "1000000"},
      {1234567, "1.234567e+06", "1234567"},
      {1e20, "1e+20", "100000000000000000000"},
      {1.2345678901234567e20, "1.2345678901234567e+20", "123456789012345670000"},
      {1e21, "1e+21", "1e+21"},
      {1e100, "1e+100", "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
      // Small numbers: exponent below -4 for text, below -6 for JSON.
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-05", "0.00001"},
      {0.000001, "1e-06", "0.000001"},
      {1.5e-7, "1.5e-07", "1.5e-7"},
      {-1e-7, "-1e-07", "-1e-7"},
      {5e-324, "5e-324", "5e-324"},
  };
  for (const NumberCase& c : cases) {
    std::string text, json;
    AppendTextNumber(&text, c.value);
    AppendJsonNumber(&json, c.value);
    // A failure names the row by its other form, which the failed comparison does not show.
    EXPECT_EQ(text, c.text) << "value " << c.json;
    EXPECT_EQ(json, c.json) << "value " << c.text;
  }

  // All three go into one string, which also shows that the function appends and does not
  // overwrite.
  std::string special;
  AppendTextNumber(&special, std::numeric_limits<double>::quiet_NaN());
  AppendTextNumber(&special, kInf);
  AppendTextNumber(&special, -kInf);
  EXPECT_EQ(special, "NaN+Inf-Inf");
}

}  // namespace
}  // namespace cliframe::structlog::internal
