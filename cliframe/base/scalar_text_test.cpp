/*
 * Checks the text parsers for booleans and for signed and unsigned 64-bit integers, with one table
 * of cases per parser. Each loop gives the output a known starting value, calls the parser, then
 * checks both the returned verdict and the output, so a refused text that still wrote something is
 * caught. Integer cases also name a base: decimal takes plain digits, while the prefix base lets
 * the text choose hexadecimal with 0x or octal with a leading 0.
 */
#include "cliframe/base/scalar_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace cliframe {
namespace {

constexpr IntegerBase kDecimal = IntegerBase::kDecimal;
constexpr IntegerBase kFromPrefix = IntegerBase::kFromPrefix;
constexpr IntegerFault kNone = IntegerFault::kNone;
constexpr IntegerFault kSyntax = IntegerFault::kSyntax;
constexpr IntegerFault kRange = IntegerFault::kRange;

// Beyond 1 and 0, a word counts in lower case, upper case or capitalised, and its first letter in
// either case. Mixed case (tRUE), a space at either end and a number that merely equals one (01)
// are refused.
TEST(ParseBool, ReadsTheCommonWordsOnly) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {
      {"1", true, true},      {"t", true, true},      {"T", true, true},       {"TRUE", true, true},
      {"true", true, true},   {"True", true, true},   {"0", true, false},      {"f", true, false},
      {"F", true, false},     {"FALSE", true, false}, {"false", true, false},  {"False", true, false},
      {"", false, false},     {"yes", false, false},  {"tRUE", false, false},  {" true", false, false},
      {"true ", false, false}, {"2", false, false},   {"01", false, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value exposes a parser that accepts a text but
    // forgets to write the result.
    bool value = !c.value;
    EXPECT_EQ(ParseBool(c.text, &value), c.ok) << c.text;
    // A refused text leaves the value as it was.
    EXPECT_EQ(value, c.ok ? c.value : !c.value) << c.text;
  }
}

// Both ends are tried at the limit and one past it. The negative side reaches one further:
// 9223372036854775808 is out of range, yet the same digits after a minus sign give kMin. In octal,
// 21 sevens are 63 one bits, which is kMax, and a 1 followed by 21 zeros is 2^63, one too many.
TEST(ParseSignedInteger, ReadsSignsPrefixesAndTheWholeRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* text;
    IntegerBase base;
    IntegerFault fault;
    // Read only when fault is kNone; the 0 in the other rows is filler.
    int64_t value;
  } cases[] = {
      {"0", kDecimal, kNone, 0},
      {"-0", kDecimal, kNone, 0},
      {"+42", kDecimal, kNone, 42},
      {"-42", kDecimal, kNone, -42},
      {"007", kDecimal, kNone, 7},
      {"9223372036854775807", kDecimal, kNone, kMax},
      {"-9223372036854775808", kDecimal, kNone, kMin},
      {"9223372036854775808", kDecimal, kRange, 0},
      {"-9223372036854775809", kDecimal, kRange, 0},
      {"99999999999999999999999", kDecimal, kRange, 0},
      // A bad character counts before an overflow, wherever it stands.
      {"99999999999999999999999x", kDecimal, kSyntax, 0},
      {"", kDecimal, kSyntax, 0},
      {"+", kDecimal, kSyntax, 0},
      {"-", kDecimal, kSyntax, 0},
      {"+-1", kDecimal, kSyntax, 0},
      {"--1", kDecimal, kSyntax, 0},
      {" 1", kDecimal, kSyntax, 0},
      {"1 ", kDecimal, kSyntax, 0},
      {"1.0", kDecimal, kSyntax, 0},
      {"0x10", kDecimal, kSyntax, 0},
      {"1e3", kDecimal, kSyntax, 0},

      {"0x1F", kFromPrefix, kNone, 31},
      {"0XfF", kFromPrefix, kNone, 255},
      {"-0x10", kFromPrefix, kNone, -16},
      {"+0x10", kFromPrefix, kNone, 16},
      {"010", kFromPrefix, kNone, 8},
      {"-010", kFromPrefix, kNone, -8},
      {"0", kFromPrefix, kNone, 0},
      {"00", kFromPrefix, kNone, 0},
      {"10", kFromPrefix, kNone, 10},
      {"0x7fffffffffffffff", kFromPrefix, kNone, kMax},
      {"-0x8000000000000000", kFromPrefix, kNone, kMin},
      {"0x8000000000000000", kFromPrefix, kRange, 0},
      {"0777777777777777777777", kFromPrefix, kNone, kMax},
      {"01000000000000000000000", kFromPrefix, kRange, 0},
      {"0x", kFromPrefix, kSyntax, 0},
      {"08", kFromPrefix, kSyntax, 0},
      {"0xg", kFromPrefix, kSyntax, 0},
      {"0x-1", kFromPrefix, kSyntax, 0},
      {"0x0x1", kFromPrefix, kSyntax, 0},
      {"1a", kFromPrefix, kSyntax, 0},
  };
  for (const Case& c : cases) {
    // No accepted row expects -1, so it marks an output that was never written.
    int64_t value = -1;
    EXPECT_EQ(ParseSignedInteger(c.text, c.base, &value), c.fault) << c.text;
    EXPECT_EQ(value, c.fault == kNone ? c.value : -1) << c.text;
  }
}

// Any sign is a syntax fault here, even a plus and even after the prefix (0x+1). Sixteen f digits
// fill all 64 bits; 0x1 followed by sixteen zeros is 2^64 and out of range.
TEST(ParseUnsignedInteger, TakesNoSignAndTheWholeUnsignedRange) {
  struct Case {
    const char* text;
    IntegerBase base;
    IntegerFault fault;
    uint64_t value;
  } cases[] = {
      {"18446744073709551615", kDecimal, kNone, std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", kDecimal, kRange, 0},
      {"0xffffffffffffffff", kFromPrefix, kNone, std::numeric_limits<uint64_t>::max()},
      {"0x10000000000000000", kFromPrefix, kRange, 0},
      {"0x7f", kFromPrefix, kNone, 0x7f},
      {"017", kFromPrefix, kNone, 15},
      {"+1", kDecimal, kSyntax, 0},
      {"-1", kFromPrefix, kSyntax, 0},
      {"0x+1", kFromPrefix, kSyntax, 0},
      {"", kFromPrefix, kSyntax, 0},
  };
  for (const Case& c : cases) {
    // No accepted row expects 1, so a missing write shows here too.
    uint64_t value = 1;
    EXPECT_EQ(ParseUnsignedInteger(c.text, c.base, &value), c.fault) << c.text;
    EXPECT_EQ(value, c.fault == kNone ? c.value : 1) << c.text;
  }
}

}  // namespace
}  // namespace cliframe
