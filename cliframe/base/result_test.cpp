/*
 * Covers both states of a Result, moving a value out of it, and the std::logic_error raised on
 * misuse.
 */
#include "cliframe/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace cliframe {
namespace {

TEST(Result, HoldsAValueOrAnError) {
  Result<std::string> value = std::string("text");
  ASSERT_TRUE(value.ok());
  EXPECT_FALSE(value.error());
  EXPECT_EQ(*value, "text");
  EXPECT_EQ(value->size(), 4u);

  Error cause = NewError("it failed");
  Result<std::string> failed = cause;
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), cause) << "the same error object, not a copy of its text";
}

TEST(Result, MovesItsValueOut) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(7);
  // std::move selects the rvalue operator*, which yields T&&; a unique_ptr could not be copied
  // out.
  std::unique_ptr<int> taken = *std::move(made);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 7);
}

TEST(Result, MisuseRaises) {
  EXPECT_THROW((void)Result<int>{Error()}, std::logic_error) << "a failure needs a cause";
  Result<int> failed = NewError("no number");
  // Caught by hand because the text matters too: check() puts the cause's message after its own
  // prefix.
  try {
    (void)failed.value();  // raises
    ADD_FAILURE() << "read the value of a failed result";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "value of a failed Result: no number");
  }
}

}  // namespace
}  // namespace cliframe
