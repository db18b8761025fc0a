/*
 * Checks that an empty Error tests false, that As gives back only the concrete type an error was
 * made with, and that equality follows the error object, not its text.
 */
#include "cliframe/base/error.hpp"

#include <gtest/gtest.h>

namespace cliframe {
namespace {

class CodeError : public ErrorBase {
 public:
  explicit CodeError(int code) : code(code) {}
  std::string message() const override { return "code " + std::to_string(code); }
  int code;
};

TEST(Error, EmptyMeansSuccess) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.message(), "");
  EXPECT_EQ(none.As<CodeError>(), nullptr);
}

TEST(Error, TypedAccessAndIdentity) {
  Error err = MakeError<CodeError>(7);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "code 7");
  ASSERT_NE(err.As<CodeError>(), nullptr);
  EXPECT_EQ(err.As<CodeError>()->code, 7);
  EXPECT_EQ(err.As<TextError>(), nullptr);

  // Copying keeps the identity, so copy equals err, while a second MakeError with the same 7 does
  // not.
  Error copy = err;
  EXPECT_EQ(copy, err);
  EXPECT_FALSE(MakeError<CodeError>(7) == err) << "equal texts are still different errors";
  EXPECT_FALSE(NewError("x") == NewError("x"));
}

}  // namespace
}  // namespace cliframe
