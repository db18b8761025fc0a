#include "cliframe/structlog/internal/json_encoder.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace cliframe::structlog::internal {
namespace {

std::string encodeString(std::string_view text) {
  std::string out;
  AppendJsonString(&out, text);
  return out;
}

TEST(JsonEncoderTest, EscapesTexts) {
  struct Case {
    std::string_view text;
    const char* json;
  };
  const Case cases[] = {
      {"plain text", R"("plain text")"},
      {"quote \" and backslash \\", R"("quote \" and backslash \\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      // U+2028 and U+2029 end lines in JavaScript; other non-ASCII stays raw.
      {"a\u2028b\u2029c é 日本", "\"a\\u2028b\\u2029c é 日本\""},
      // Every byte of invalid UTF-8 becomes one U+FFFD: a stray continuation
      // byte, a truncated sequence, an encoded surrogate, an overlong form.
      {"x\x80y", R"("x\ufffdy")"},
      {"\xe6\x97", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xc0\xaf!", R"("\ufffd\ufffd!")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeString(c.text), c.json) << c.json;
}

TEST(JsonEncoderTest, EscapesEveryByteWhereverItStands) {
  // Long texts are scanned many bytes at a time, the last few through the
  // bytes that end the text; each byte value at each place must come out
  // as it does alone.
  for (int b = 0; b < 256; ++b) {
    std::string alone = encodeString(std::string(1, char(b)));
    std::string_view escaped(alone.data() + 1, alone.size() - 2);
    for (std::size_t size : {8u, 15u, 16u, 17u, 23u, 33u}) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = char(b);
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
        // a chain of operator+ beginning with a literal.
        std::string want = "\"";
        want += text.substr(0, at);
        want += escaped;
        want += text.substr(at + 1);
        want += '"';
        ASSERT_EQ(encodeString(text), want) << "byte " << b << " at " << at << " of " << size;
      }
    }
  }
}

TEST(JsonEncoderTest, EncodesEveryKindWithSortedNestedMembers) {
  Object inner{{"z", 1.5}, {"a", nullptr}, {"m", Array{true, false, -3, 7u}}};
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
