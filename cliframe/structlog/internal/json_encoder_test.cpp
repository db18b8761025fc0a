/*
 * Checks the JSON encoder on one nested value that mixes the kinds, compared byte for byte, and on
 * the numbers it must refuse.
 */
#include "cliframe/structlog/internal/json_encoder.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace cliframe::structlog::internal {
namespace {

TEST(JsonEncoderTest, EncodesEveryKindWithSortedNestedMembers) {
  // The members are given out of order, z, a, m, and must come out as a, m, z.
  Object inner{{"z", 1.5}, {"a", nullptr}, {"m", Array{true, false, -3, 7u}}};
  // big is the largest 64-bit unsigned number, beyond the signed range, and neg the smallest
  // signed one, so neither may pass through a double. The double 1e6 must read 1000000, without an
  // exponent.
  Value value = Object{{"outer", inner}, {"err", NewError("disk <full>")}, {"big", 18446744073709551615u},
                       {"neg", std::int64_t(-9223372036854775807 - 1)}, {"n", 1e6}, {"s", "x"}};
  std::string out;
  ASSERT_FALSE(AppendJsonValue(&out, value));
  EXPECT_EQ(out,
            R"({"big":18446744073709551615,"err":"disk \u003cfull\u003e","n":1000000,)"
            R"("neg":-9223372036854775808,"outer":{"a":null,"m":[true,false,-3,7],"z":1.5},"s":"x"})");
}

TEST(JsonEncoderTest, RefusesNumbersJsonCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value value;
    const char* message;
  };
  // The last case puts the number inside an object inside an array, so the error has to come up
  // through both.
  const Case cases[] = {
      {nan, "json: unsupported value: NaN"},
      {inf, "json: unsupported value: +Inf"},
      {Array{1, Object{{"deep", -inf}}}, "json: unsupported value: -Inf"},
  };
  for (const Case& c : cases) {
    std::string out;
    Error err = AppendJsonValue(&out, c.value);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.message);
  }
}

}  // namespace
}  // namespace cliframe::structlog::internal
