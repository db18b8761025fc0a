/*
 * Checks how a text becomes the value of a typed field and how help words a default. Each test
 * builds an Option by hand over a local variable, with no parser or record involved, and passes it
 * to ApplyValue or DefaultText. The outcome is read from the returned error or text and, after
 * ApplyValue, from the variable, which also shows whether a failed conversion left it alone.
 */
#include "cliframe/flags/internal/value.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/error.hpp"

namespace cliframe::flags::internal {
namespace {

// The option keeps the bare pointer, so the variable must outlive it. T has to agree with kind:
// kind sets the syntax of the text, while ops, taken from T, does the writing. The fixed long name
// is why the messages below speak of `--x'.
template <class T>
Option optionOn(T* field, FieldKind kind, std::string typeName) {
  Option o;
  o.longName = "x";
  o.kind = kind;
  o.typeName = std::move(typeName);
  o.field = field;
  o.ops = FieldOpsOf<T>();
  return o;
}

TEST(ApplyValue, IntegersHonourTheFieldsWidth) {
  struct Case {
    int bits;
    const char* text;
    int64_t want;  // when reason is empty
    // Empty when the conversion succeeds, else the end of the message after the quoted text.
    const char* reason;
  } cases[] = {
      {8, "127", 127, ""},
      {8, "-128", -128, ""},
      {8, "128", 0, "value out of range"},
      {8, "-129", 0, "value out of range"},
      {16, "+32767", 32767, ""},
      {16, "32768", 0, "value out of range"},
      {32, "-2147483648", INT32_MIN, ""},
      {32, "2147483648", 0, "value out of range"},
      {64, "9223372036854775807", INT64_MAX, ""},
      {64, "-9223372036854775808", INT64_MIN, ""},
      {64, "-9223372036854775809", 0, "value out of range"},
      {64, "99999999999999999999999", 0, "value out of range"},
      {64, "007", 7, ""},
      {64, "", 0, "invalid syntax"},
      {64, "-", 0, "invalid syntax"},
      {64, "1_000", 0, "invalid syntax"},
      {64, " 1", 0, "invalid syntax"},
      {64, "0x10", 0, "invalid syntax"},
      {64, "1e3", 0, "invalid syntax"},
  };
  for (const Case& c : cases) {
    // Starting at 1, which no successful row wants, tells an untouched field from one that was
    // written.
    int8_t i8 = 1;
    int16_t i16 = 1;
    int32_t i32 = 1;
    int64_t i64 = 1;
    Option o = c.bits == 8    ? optionOn(&i8, FieldKind::Int, "int8")
               : c.bits == 16 ? optionOn(&i16, FieldKind::Int, "int16")
               : c.bits == 32 ? optionOn(&i32, FieldKind::Int, "int32")
                              : optionOn(&i64, FieldKind::Int, "int");
    auto value = [&]() -> int64_t { return c.bits == 8 ? i8 : c.bits == 16 ? i16 : c.bits == 32 ? i32 : i64; };
    Error err = ApplyValue(o, c.text);
    if (*c.reason == '\0') {
      EXPECT_FALSE(err) << c.text << ": " << err.message();
      EXPECT_EQ(value(), c.want) << c.text;
      EXPECT_TRUE(o.hasValue);
    } else {
      EXPECT_TRUE(IsKind(err, ErrorKind::Marshal)) << c.text;
      EXPECT_EQ(err.message(), "invalid argument for flag `--x' (expected " + o.typeName + "): parsing \"" +
                                   std::string(c.text) + "\": " + c.reason);
      EXPECT_EQ(value(), 1) << c.text << ": a failed value leaves the field alone";
      EXPECT_FALSE(o.hasValue);
    }
  }
}

TEST(ApplyValue, BooleanWordsFromTheEnvironment) {
  for (const char* word : {"", "1", "t", "T", "TRUE", "true", "True"}) {
    // Starts as the opposite of the wanted value, so the check proves a write; even the empty word
    // counts as true.
    bool b = false;
    Option o = optionOn(&b, FieldKind::Bool, "bool");
    EXPECT_FALSE(ApplyValue(o, word)) << word;
    EXPECT_TRUE(b) << word;
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    bool b = true;
    Option o = optionOn(&b, FieldKind::Bool, "bool");
    EXPECT_FALSE(ApplyValue(o, word)) << word;
    EXPECT_FALSE(b) << word;
  }
  for (const char* word : {"yes", "tRUE", "2", " true"}) {
    // Starts true, so a refused word that reset the field would show.
    bool b = true;
    Option o = optionOn(&b, FieldKind::Bool, "bool");
    EXPECT_TRUE(IsKind(ApplyValue(o, word), ErrorKind::Marshal)) << word;
    EXPECT_TRUE(b) << word;
  }
}

TEST(ApplyValue, ChoicesAreCheckedBeforeConversionAndExactly) {
  int64_t n = 0;
  Option o = optionOn(&n, FieldKind::Int, "int");
  o.choices = {"1", "2"};
  // Choices are compared as text: 01 would convert to 1, but it is not the choice 1.
  EXPECT_EQ(ApplyValue(o, "01").message(), "Invalid value `01' for option `--x'. Allowed values are: 1 or 2");
  o.choices = {"x"};
  EXPECT_EQ(ApplyValue(o, "y").message(), "Invalid value `y' for option `--x'. Allowed values are: x");
  EXPECT_TRUE(IsKind(ApplyValue(o, "x"), ErrorKind::Marshal)) << "a choice must still convert";
}

TEST(DefaultText, DeclaredDefaultsElseTheCurrentNonZeroValue) {
  std::string s;
  Option text = optionOn(&s, FieldKind::String, "string");
  EXPECT_EQ(DefaultText(text), "");
  s = "now";
  EXPECT_EQ(DefaultText(text), "now");
  // Declared defaults win over the current value. The tab makes the second one appear quoted, and
  // the empty third leaves only its separator at the end.
  text.defaults = {"a", "b\tc", ""};
  EXPECT_EQ(DefaultText(text), "a, \"b\\tc\", ");

  int32_t n = 0;
  Option number = optionOn(&n, FieldKind::Int, "int32");
  EXPECT_EQ(DefaultText(number), "");
  n = -12;
  EXPECT_EQ(DefaultText(number), "-12");

  Duration d{};
  Option duration = optionOn(&d, FieldKind::Duration, "duration");
  EXPECT_EQ(DefaultText(duration), "");
  d = std::chrono::milliseconds(1500);
  EXPECT_EQ(DefaultText(duration), "1.5s");

  // True is not the zero value, so the empty text comes from the option taking no value.
  bool b = true;
  EXPECT_EQ(DefaultText(optionOn(&b, FieldKind::Bool, "bool")), "") << "booleans show no default";
}

}  // namespace
}  // namespace cliframe::flags::internal
