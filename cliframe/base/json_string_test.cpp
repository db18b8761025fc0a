#include "cliframe/base/json_string.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe {
namespace {

constexpr JsonEscaping kMinimal = JsonEscaping::kMinimal;
constexpr JsonEscaping kHtmlSafe = JsonEscaping::kHtmlSafe;

std::string encode(std::string_view text, JsonEscaping escaping) {
  std::string out;
  AppendJsonString(&out, text, escaping);
  return out;
}

TEST(JsonString, EscapesTexts) {
  struct Case {
    JsonEscaping escaping;
    std::string_view text;
    std::string_view json;
  };
  const Case cases[] = {
      {kHtmlSafe, "plain text", R"("plain text")"},
      {kHtmlSafe, "quote \" and backslash \\", R"("quote \" and backslash \\")"},
      {kHtmlSafe, "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {kHtmlSafe, std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {kHtmlSafe, "<a href=\"x\">&amp;</a>", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      // U+2028 and U+2029 end lines in JavaScript; other non-ASCII stays raw.
      {kHtmlSafe, "a\u2028b\u2029c é 日本", "\"a\\u2028b\\u2029c é 日本\""},
      // Every byte of invalid UTF-8 becomes one U+FFFD: a stray continuation
      // byte, a truncated sequence, an encoded surrogate, an overlong form.
      {kHtmlSafe, "x\x80y", R"("x\ufffdy")"},
      {kHtmlSafe, "\xe6\x97", R"("\ufffd\ufffd")"},
      {kHtmlSafe, "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {kHtmlSafe, "\xc0\xaf!", R"("\ufffd\ufffd!")"},
      {kHtmlSafe, "", R"("")"},

      {kMinimal, "", R"("")"},
      {kMinimal, "plain é € 𝄞", R"("plain é € 𝄞")"},
      {kMinimal, "\"\\/", R"("\"\\/")"},
      {kMinimal, "\n\r\t\b\x1f\x7f", R"("\n\r\t\u0008\u001f)" "\x7f" R"(")"},
      {kMinimal, "\f", R"("\u000c")"},
      {kMinimal, std::string_view("a\0b", 3), R"("a\u0000b")"},
      {kMinimal, "<a>&\u2028\u2029", "\"<a>&\u2028\u2029\""},
      {kMinimal, "\xff", R"("\ufffd")"},
      {kMinimal, "\xc0\xaf", R"("\ufffd\ufffd")"},          // overlong
      {kMinimal, "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate
      {kMinimal, "\xe2\x82", R"("\ufffd\ufffd")"},          // cut short
      {kMinimal, "x\xe2\x82\xacy", R"("x€y")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.text, c.escaping), c.json) << c.json << (c.escaping == kMinimal ? " (minimal)" : "");
  }
}

TEST(JsonString, EscapesEveryByteWhereverItStands) {
  // Long texts are scanned many bytes at a time, the last few through the
  // bytes that end the text; each byte value at each place must come out
  // as it does alone.
  for (JsonEscaping escaping : {kHtmlSafe, kMinimal}) {
    for (int b = 0; b < 256; ++b) {
      std::string alone = encode(std::string(1, char(b)), escaping);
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
          ASSERT_EQ(encode(text, escaping), want) << "byte " << b << " at " << at << " of " << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace cliframe
