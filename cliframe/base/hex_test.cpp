/*
 * Round-trips all 256 byte values through AppendHexByte and HexDigitValue in both letter cases,
 * then tries characters that are not digits.
 */
#include "cliframe/base/hex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe {
namespace {

TEST(Hex, WritesAndReadsBackEveryByteInEitherCase) {
  EXPECT_EQ(HexDigit(10), 'a');
  EXPECT_EQ(HexDigit(0x1F, HexLetters::kUpper), 'F');  // the low four bits only
  for (HexLetters letters : {HexLetters::kLower, HexLetters::kUpper}) {
    for (int b = 0; b < 256; ++b) {
      std::string text = "x";
      AppendHexByte(&text, static_cast<unsigned char>(b), letters);
      ASSERT_EQ(text.size(), 3u);
      EXPECT_EQ(HexDigitValue(text[1]) * 16 + HexDigitValue(text[2]), b) << text;
    }
  }
  std::string both;
  AppendHexByte(&both, 0xAB);
  AppendHexByte(&both, 0xCD, HexLetters::kUpper);
  EXPECT_EQ(both, "abCD");
  // Most of these border a digit range: '/' and ':' enclose 0-9, '@' and 'G' enclose A-F, '`' and
  // 'g' enclose a-f.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << int(c);
}

}  // namespace
}  // namespace cliframe
