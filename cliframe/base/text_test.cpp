/*
 * Checks unquoting, quoting, printability and edit distance against literal examples, among them
 * bytes that are not valid UTF-8.
 */
#include "cliframe/base/text.hpp"

#include <gtest/gtest.h>

namespace cliframe {
namespace {

TEST(Unquote, DecodesEveryEscape) {
  struct Case {
    const char* in;
    // A std::string rather than a pointer, because one expected value contains a NUL byte and
    // needs its explicit length of 3.
    std::string out;
  } cases[] = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
      {R"("\x7f\377\000")", std::string("\x7f\xff\0", 3)},
      {R"("\u263a\U0001F600")", "\xE2\x98\xBA\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(Unquote(c.in, &out)) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Unquote, RefusesBrokenText) {
  for (const char* in : {"", "\"", "\"abc", "abc\"", "\"a\"b\"", "\"\\\"", "\"\\q\"", "\"\\x4\"", "\"\\400\"",
                         "\"\\ud800\"", "\"\\U00110000\"", "\"a\nb\"", "\"\\'\""}) {
    std::string out;
    EXPECT_FALSE(Unquote(in, &out)) << in;
  }
}

TEST(Quote, RoundTripsAndKeepsPrintableText) {
  EXPECT_EQ(Quote("a b"), "\"a b\"");
  EXPECT_EQ(Quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(Quote("tab\there\n\"\\"), R"("tab\there\n\"\\")");
  EXPECT_EQ(Quote("\x01\xff"), R"("\x01\xff")");
  for (std::string s : {std::string("x\ty"), std::string("\xff\x80 z"), std::string("q\"\\\x7f")}) {
    std::string back;
    ASSERT_TRUE(Unquote(Quote(s), &back));
    EXPECT_EQ(back, s);
  }
  EXPECT_TRUE(IsPrintable("caf\xC3\xA9 ok"));
  EXPECT_FALSE(IsPrintable("a\tb"));
  EXPECT_FALSE(IsPrintable("\xC3"));
}

TEST(EditDistance, CountsCharactersNotBytes) {
  EXPECT_EQ(EditDistance("slep", "sleep"), 1u);
  EXPECT_EQ(EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(EditDistance("", "abc"), 3u);
  // Each accented letter is two bytes but one character, so two substitutions suffice; counted in
  // bytes the distance would be 4.
  EXPECT_EQ(EditDistance("\xC3\xA9t\xC3\xA9", "ete"), 2u);
  EXPECT_EQ(EditDistance("\xff", "\xfe"), 1u);
}

}  // namespace
}  // namespace cliframe
