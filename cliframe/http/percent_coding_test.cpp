/*
 * Checks the encoder and the decoder against tables of input and exact output, including a zero
 * byte, bytes above 0x7f and escapes that are cut short.
 */
#include "cliframe/http/percent_coding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe::http {
namespace {

TEST(PercentEncode, KeepsLettersDigitsAndTheNamedCharactersOnly) {
  struct Case {
    // Views carry their length, so the last row can begin with a zero byte, at which a plain C
    // string would end.
    std::string_view text, kept, want;
  } cases[] = {
      {"", "", ""},
      {"azAZ09", "", "azAZ09"},
      {"a-b_c.d~e", "-._~", "a-b_c.d~e"},
      {"a-b_c.d~e", "", "a%2Db%5Fc%2Ed%7Ee"},
      {"a/b c", "/", "a/b%20c"},
      {"%?#+", "", "%25%3F%23%2B"},
      {std::string_view("\0\r\n\x7f\xc3\xa9", 6), "", "%00%0D%0A%7F%C3%A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.text, c.kept), c.want) << c.text;
}

TEST(PercentDecode, DecodesEscapesInEitherCaseAndRefusesBrokenOnes) {
  struct Case {
    std::string_view text;
    // Affects a bare '+' only; an escaped one stays a plus either way, so "a+b%2B" becomes "a b+".
    bool plusIsSpace;
    bool ok;
    std::string_view want;
  } cases[] = {
      {"a%2fb%2F%20", false, true, "a/b/ "},
      {"a+b", false, true, "a+b"},
      {"a+b%2B", true, true, "a b+"},
      {"%00%C3%A9", false, true, std::string_view("\0\xc3\xa9", 3)},
      {"", false, true, ""},
      {"%", false, false, ""},
      {"%2", false, false, ""},
      {"ab%", false, false, ""},
      {"%zz", false, false, ""},
      {"%2g", false, false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(PercentDecode(c.text, c.plusIsSpace, &out), c.ok) << c.text;
    // A refused text may leave part of its output behind, "ab" for "ab%", so out is compared after
    // success only.
    if (c.ok) {
      EXPECT_EQ(out, c.want) << c.text;
    }
  }
}

}  // namespace
}  // namespace cliframe::http
