/*
 * Pins the exact text of printf-style messages, first for the general formatter and then for its
 * fast path. The table tests run Sprintf while each table is built and compare the stored strings
 * with literals afterwards. The fast path has no literals of its own: it is compared with Sprintf
 * on the same arguments, so the two must agree byte for byte, and each case also fixes whether the
 * fast path accepts the format at all.
 */
#include "cliframe/log/internal/printf.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace cliframe::log::internal {
namespace {

// A conversion is marked whole or not at all: "%*d" needs two arguments, so a lone 5 is not used
// as its width. Flags and widths are dropped from the marker, which keeps just the letter.
TEST(SprintfTest, AConversionWithoutItsArgumentIsMarkedAndTheGivenOnesAreWritten) {
  struct Case {
    std::string want;
    std::string got;
  } cases[] = {
      {"only one %!s(MISSING)", Sprintf("%s %s", fmt::make_printf_args("only one"))},
      {"5% of %!s(MISSING)", Sprintf("%d%% of %s", fmt::make_printf_args(5))},
      {"x and %!f(MISSING)% done", Sprintf("%s and %5.2f%% done", fmt::make_printf_args("x"))},
      {"%!d(MISSING)", Sprintf("%*d", fmt::make_printf_args(5))},
      {"%!d(MISSING) %!x(MISSING)", Sprintf("%d %#x", fmt::make_printf_args())},
      {"0x1f %!s(MISSING)", Sprintf("%#x %s", fmt::make_printf_args(31))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // A format that fails otherwise keeps fmt's complaint.
  EXPECT_EQ(Sprintf("%d items", fmt::make_printf_args("many")).rfind("%d items %!(", 0), 0u);
  // The position "%1$s" makes conversionsOf give up, so even a missing argument ends in the
  // fallback text. Only the prefix is compared, which leaves fmt's own wording open.
  EXPECT_EQ(Sprintf("%1$s %2$s", fmt::make_printf_args("a")).rfind("%1$s %2$s %!(", 0), 0u);
}

// An index also moves the count: in "%[2]s %[1]s %s" the last conversion follows index 1 and so
// takes argument 2, "b". One such verb sends the whole format through withValueVerbs, "%#x"
// included.
TEST(SprintfTest, ValueQuotedAndIndexedVerbsWriteTheirArguments) {
  struct Case {
    std::string want;
    std::string got;
  } cases[] = {
      {"7 x true 2.5", Sprintf("%v %v %v %v", fmt::make_printf_args(7, "x", true, 2.5))},
      {"[   ab|ab   ]", Sprintf("[%5v|%-5v]", fmt::make_printf_args("ab", "ab"))},
      {R"(name "a \"b\"\n" "7")", Sprintf("name %q %q", fmt::make_printf_args("a \"b\"\n", 7))},
      {"b a b", Sprintf("%[2]s %[1]s %s", fmt::make_printf_args("a", "b"))},
      {"0x1f 31", Sprintf("%#x %[1]d", fmt::make_printf_args(31))},
      {"100% a", Sprintf("100%% %v", fmt::make_printf_args("a"))},
      {"a %!v(MISSING)", Sprintf("%v %v", fmt::make_printf_args("a"))},
      {"%!s(BADINDEX) %!s(MISSING)", Sprintf("%[0]s %[3]s", fmt::make_printf_args("a"))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The switch to "%u" is made per argument, so -1 beside kMax stays signed. Indexed verbs and
// formats with a missing argument reach it by separate paths, hence their own rows.
TEST(SprintfTest, UnsignedIntegersStayUnsignedWithEveryVerb) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string want;
    std::string got;
  } cases[] = {
      {"18446744073709551615", Sprintf("%d", fmt::make_printf_args(kMax))},
      {"18446744073709551615 4294967295", Sprintf("%i %d", fmt::make_printf_args(kMax, 4294967295u))},
      {"[18446744073709551615]", Sprintf("[%5d]", fmt::make_printf_args(kMax))},
      {"18446744073709551615", Sprintf("%lld", fmt::make_printf_args(kMax))},
      {"18446744073709551615 0xffffffffffffffff", Sprintf("%v %#x", fmt::make_printf_args(kMax, kMax))},
      {"x 18446744073709551615", Sprintf("%s %[2]d", fmt::make_printf_args("x", kMax))},
      {"18446744073709551615 %!d(MISSING)", Sprintf("%d %d", fmt::make_printf_args(kMax))},
      {"-1 18446744073709551615", Sprintf("%d %d", fmt::make_printf_args(-1, kMax))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The fast path takes the format and arguments (simple) or declines them;
// what it takes it writes exactly as fmt does. Arguments of other types
// never reach it.
template <class... Args>
void expectSimpleMatchesFmt(bool simple, std::string_view format, const Args&... args) {
  // Stays false when an argument's type is outside kTakes, since SimpleArg::Of would not compile
  // for it.
  bool taken = false;
  fmt::memory_buffer out;
  if constexpr ((SimpleArg::kTakes<Args> && ...)) {
    const std::array<SimpleArg, sizeof...(Args)> simpleArgs = {SimpleArg::Of(args)...};
    taken = SprintfSimple(format, simpleArgs, &out);
  }
  EXPECT_EQ(taken, simple) << format;
  if (taken) {
    EXPECT_EQ(fmt::to_string(out), Sprintf(format, fmt::make_printf_args(args...))) << format;
  }
}

TEST(SprintfSimpleTest, TakesPlainConversionsAndLeavesTheRestToFmt) {
  const char nulInArray[] = "ab\0cd";
  const std::string nulInString("ab\0cd", 5);
  const std::string longText(600, 'x');  // beyond the buffer's own room
  char mutableText[] = "mutable";
  const char* nullText = nullptr;
  // Taken.
  expectSimpleMatchesFmt(true, "");
  expectSimpleMatchesFmt(true, "request %d handled, %s: 100%%", 123456, "done");
  // The extremes have the longest decimal forms, which the buffer size reserved up front must
  // hold.
  expectSimpleMatchesFmt(true, "%d%d|%d %d", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         std::numeric_limits<long long>::min(), std::numeric_limits<long>::max());
  expectSimpleMatchesFmt(true, "%d %d %d", short(-3), static_cast<signed char>(-4), std::int64_t(5));
  expectSimpleMatchesFmt(true, "[%s][%s][%s][%s][%s]", nulInArray, nulInString, std::string_view("view"), "",
                         static_cast<char*>(mutableText));
  expectSimpleMatchesFmt(true, "%s|%s", longText, longText);
  // Surplus arguments are never looked at, so the null text does not cause a refusal here.
  expectSimpleMatchesFmt(true, "%d and no more", 1, 2, "unused", nullText);
  expectSimpleMatchesFmt(true, "%%d %s", "x");
  // Left to fmt: flags, widths, lengths, other conversions, arguments fmt
  // converts, writes otherwise or refuses, a missing argument, a "%" at
  // the end.
  for (const char* format : {"%5d", "%-d", "%+d", "%ld", "%x", "%i", "%u", "%1$d", "%.2d", "%v", "%"}) {
    expectSimpleMatchesFmt(false, format, 7);
  }
  // The unsigned char is written as the number 200, not as a character.
  expectSimpleMatchesFmt(true, "%d %d %d", 4294967295u, std::numeric_limits<std::uint64_t>::max(),
                         static_cast<unsigned char>(200));
  expectSimpleMatchesFmt(false, "%d %d", true, 'A');
  expectSimpleMatchesFmt(false, "%d", 2.5);
  // Text and integers are accepted types, so this mismatch with the conversion is found only while
  // formatting.
  expectSimpleMatchesFmt(false, "%d", "text");
  expectSimpleMatchesFmt(false, "%s", 5);
  expectSimpleMatchesFmt(false, "%s", nullText);  // "(null)"
  expectSimpleMatchesFmt(false, "%.2s", "abc");
  // Refused after the 1 was already written, which is why the buffer is read only on success.
  expectSimpleMatchesFmt(false, "%d %d", 1);
}

}  // namespace
}  // namespace cliframe::log::internal
