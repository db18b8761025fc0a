#include "cliframe/base/field_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cliframe/base/declaration.hpp"

namespace cliframe {
namespace {

TEST(FieldOps, IntegersAreStoredAtTheirOwnTypeWithinItsRange) {
  int8_t small = 1;
  EXPECT_TRUE(FieldOpsOf<int8_t>()->setInt(&small, -128));
  EXPECT_EQ(small, -128);
  // int8_t ends at 127, so 128 is refused; setInt compares as int64_t before it narrows the value.
  EXPECT_FALSE(FieldOpsOf<int8_t>()->setInt(&small, 128));
  EXPECT_EQ(small, -128) << "a value out of range leaves the member alone";

  // long long and int64_t are distinct types of one width: each is written as itself.
  long long wide = 0;
  EXPECT_TRUE(FieldOpsOf<long long>()->setInt(&wide, std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(wide, std::numeric_limits<long long>::min());
  EXPECT_EQ(FieldOpsOf<long long>()->show(&wide), "-9223372036854775808");

  Duration d{};
  EXPECT_TRUE(FieldOpsOf<Duration>()->setInt(&d, 1'500'000'000));
  EXPECT_EQ(FieldOpsOf<Duration>()->show(&d), "1.5s");
  FieldOpsOf<Duration>()->reset(&d);
  EXPECT_EQ(FieldOpsOf<Duration>()->show(&d), "") << "zero shows as empty";
}

TEST(FieldOps, FloatsRefuseOnlyFiniteValuesBeyondTheirRange) {
  float f = 1;
  // 1e39 is finite but above the largest float, about 3.4e38. Infinity is not finite, so it skips
  // the range check and is stored.
  EXPECT_FALSE(FieldOpsOf<float>()->setFloat(&f, 1e39));
  EXPECT_EQ(f, 1);
  EXPECT_TRUE(FieldOpsOf<float>()->setFloat(&f, -std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(std::isinf(f));
  double d = 0;
  EXPECT_TRUE(FieldOpsOf<double>()->setFloat(&d, 1e39));
  EXPECT_EQ(d, 1e39);
}

TEST(FieldOps, EachTypeOffersOnlyItsOwnOperations) {
  EXPECT_EQ(FieldOpsOf<std::string>()->setInt, nullptr);
  EXPECT_EQ(FieldOpsOf<bool>()->setText, nullptr);
  EXPECT_EQ(FieldOpsOf<uint32_t>()->setInt, nullptr) << "unsigned members are not set";
  // A vector could be default-constructed and moved, but reset is filled in only for arithmetic
  // types, std::string and Duration.
  EXPECT_EQ(FieldOpsOf<std::vector<int>>()->reset, nullptr);
  std::string s = "old";
  FieldOpsOf<std::string>()->setText(&s, "new");
  EXPECT_EQ(s, "new");
}

}  // namespace
}  // namespace cliframe
