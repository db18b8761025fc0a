/*
 * Runs the logging facade from end to end: make builds a logger through LoggerFactory on a capture
 * host, the tests log through it, and the captured lines are compared with expected output.
 * Counted, with its fmt formatter, shows whether a message was formatted at all. The SprintfTest
 * and SprintfSimpleTest cases skip the logger and call the formatter beneath it directly. Expected
 * JSON has its keys in alphabetical order, which is why "error" and "a" come before "level".
 */
#include "cliframe/log/logger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/testing/capture.hpp"

namespace {

// An argument that counts how often it is formatted.
struct Counted {
  // A pointer, because the formatter receives a const Counted and the tally must outlive the
  // argument.
  int* count;
};

}  // namespace

// Counted is not a kind SimpleArg takes, so its messages go through Sprintf, where fmt uses this
// specialisation. It must be declared before the first logging call that passes a Counted.
template <>
struct fmt::printf_formatter<Counted> {
  template <class ParseContext>
  constexpr auto parse(ParseContext& ctx) {
    return ctx.begin();
  }
  template <class FormatContext>
  auto format(const Counted& c, FormatContext& ctx) const {
    ++*c.count;
    return fmt::format_to(ctx.out(), "counted");
  }
};

namespace cliframe::log {
namespace {

// Comparing whole lines works only while the captured records carry this one fixed time.
constexpr std::string_view kTime = R"("time":"2019-03-01T09:20:30Z")";

class FacadeLoggerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Logger> make(const std::string& level, const log::Fields& fields = {}) {
    LoggerFactory factory{.Level = level, .Format = "json", .Host = capture_.host()};
    Result<std::shared_ptr<Logger>> logger = factory.New(fields);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void; on
    // failure the caller gets null.
    EXPECT_TRUE(logger.ok()) << logger.error().message();
    return logger.ok() ? *logger : nullptr;
  }

  testing::Capture capture_;
};

TEST_F(FacadeLoggerTest, LevelTestComesBeforeFormatting) {
  int formatted = 0;
  auto info = make("info");
  // Debug lies beyond the info threshold, so logf returns before formatAndWrite and the count
  // stays 0.
  info->Debugf("value %s", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  EXPECT_TRUE(capture_.lines().empty());

  info->Infof("value %s", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  info->Warningf("w %d", 1);
  info->Errorf(NewError("e"), "e %s", "x");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"level":"info","msg":"value counted",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"level":"warning","msg":"w 1",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[2], fmt::format(R"({{"error":"e","level":"error","msg":"e x",{}}})", kTime) + "\n");
}

TEST_F(FacadeLoggerTest, PanicLevelWritesNothing) {
  // A level passes when it compares at most equal to the threshold, and panic ranks below error in
  // that order, so even Errorf is dropped.
  auto panic = make("panic");
  panic->Debugf("d");
  panic->Infof("i");
  panic->Warningf("w");
  panic->Errorf(NewError("e"), "e");
  EXPECT_TRUE(capture_.lines().empty());
}

TEST_F(FacadeLoggerTest, PrintfSubstitution) {
  auto logger = make("info");
  // Each call takes another route. %#x makes SprintfSimple decline, so the first message comes
  // from Sprintf. The second has no arguments but contains a percent sign, so it misses the
  // plain-text shortcut and SprintfSimple collapses the pair. In the third the text does not fit
  // %d, and Sprintf appends fmt's complaint.
  logger->Infof("%s=%d hex=%#x", "n", 42, 255);
  logger->Infof("100%% sure");
  logger->Infof("%d items", "many");  // a placeholder fmt refuses for this argument
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("msg":"n=42 hex=0xff")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("msg":"100% sure")"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(R"("msg":"%d items %!()"), std::string::npos) << lines[2];
}

TEST(SprintfTest, AConversionWithoutItsArgumentIsMarkedAndTheGivenOnesAreWritten) {
  struct Case {
    std::string want;
    std::string got;
  } cases[] = {
      {"only one %!s(MISSING)", internal::Sprintf("%s %s", fmt::make_printf_args("only one"))},
      {"5% of %!s(MISSING)", internal::Sprintf("%d%% of %s", fmt::make_printf_args(5))},
      {"x and %!f(MISSING)% done", internal::Sprintf("%s and %5.2f%% done", fmt::make_printf_args("x"))},
      {"%!d(MISSING)", internal::Sprintf("%*d", fmt::make_printf_args(5))},
      {"%!d(MISSING) %!x(MISSING)", internal::Sprintf("%d %#x", fmt::make_printf_args())},
      {"0x1f %!s(MISSING)", internal::Sprintf("%#x %s", fmt::make_printf_args(31))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // A format that fails otherwise keeps fmt's complaint.
  EXPECT_EQ(internal::Sprintf("%d items", fmt::make_printf_args("many")).rfind("%d items %!(", 0), 0u);
  EXPECT_EQ(internal::Sprintf("%1$s %2$s", fmt::make_printf_args("a")).rfind("%1$s %2$s %!(", 0), 0u);
}

TEST_F(FacadeLoggerTest, AMissingArgumentMarksOnlyItsPlaceholder) {
  make("info")->Infof("%s %s", "only one");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The raw string needs the x delimiter because its text contains a closing parenthesis followed
  // by a quote, which would end a literal without one.
  EXPECT_EQ(lines[0], fmt::format(R"x({{"level":"info","msg":"only one %!s(MISSING)",{}}})x", kTime) + "\n");
}

TEST(EmptyErrorFieldTest, IsWrittenAsTheNullValueInEachFormat) {
  for (const char* format : {"json", "text"}) {
    // A new capture for each format, so the count of lines starts from zero.
    testing::Capture capture;
    LoggerFactory factory{.Format = format, .Host = capture.host()};
    Result<std::shared_ptr<Logger>> logger = factory.New({});
    ASSERT_TRUE(logger.ok()) << logger.error().message();
    (*logger)->With({{"error", Error()}})->Infof("m");
    (*logger)->With({{"error", nullptr}})->Infof("m");
    (*logger)->Errorf(Error(), "m");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u) << format;
    EXPECT_EQ(lines[0], lines[1]) << format;
    // Errorf writes at error level; past the level the lines agree.
    EXPECT_EQ(lines[2].substr(lines[2].find("msg")), lines[1].substr(lines[1].find("msg"))) << format;
  }
}

// The fast path takes the format and arguments (simple) or declines them;
// what it takes it writes exactly as fmt does. Arguments of other types
// never reach it.
template <class... Args>
void expectSimpleMatchesFmt(bool simple, std::string_view format, const Args&... args) {
  bool taken = false;
  fmt::memory_buffer out;
  if constexpr ((internal::SimpleArg::kTakes<Args> && ...)) {
    const std::array<internal::SimpleArg, sizeof...(Args)> simpleArgs = {internal::SimpleArg::Of(args)...};
    taken = internal::SprintfSimple(format, simpleArgs, &out);
  }
  EXPECT_EQ(taken, simple) << format;
  // After a refusal out is unspecified, so there is nothing to compare.
  if (taken) {
    EXPECT_EQ(fmt::to_string(out), internal::Sprintf(format, fmt::make_printf_args(args...))) << format;
  }
}

TEST(SprintfSimpleTest, TakesPlainConversionsAndLeavesTheRestToFmt) {
  // The array is read as a C string and gives "ab"; the std::string is built with its length and
  // keeps all five bytes.
  const char nulInArray[] = "ab\0cd";
  const std::string nulInString("ab\0cd", 5);
  const std::string longText(600, 'x');  // beyond the buffer's own room
  char mutableText[] = "mutable";
  const char* nullText = nullptr;
  // Taken.
  expectSimpleMatchesFmt(true, "");
  expectSimpleMatchesFmt(true, "request %d handled, %s: 100%%", 123456, "done");
  expectSimpleMatchesFmt(true, "%d%d|%d %d", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         std::numeric_limits<long long>::min(), std::numeric_limits<long>::max());
  expectSimpleMatchesFmt(true, "%d %d %d", short(-3), static_cast<signed char>(-4), std::int64_t(5));
  expectSimpleMatchesFmt(true, "[%s][%s][%s][%s][%s]", nulInArray, nulInString, std::string_view("view"), "",
                         static_cast<char*>(mutableText));
  expectSimpleMatchesFmt(true, "%s|%s", longText, longText);
  // Arguments beyond the last conversion are ignored. nullText becomes Kind::Other, which matters
  // only when a %s reaches it, as further down.
  expectSimpleMatchesFmt(true, "%d and no more", 1, 2, "unused", nullText);
  // The leading pair writes one percent sign, so the d is plain text and "x" belongs to %s: the
  // result is "%d x".
  expectSimpleMatchesFmt(true, "%%d %s", "x");
  // Left to fmt: flags, widths, lengths, other conversions, arguments fmt
  // converts, writes otherwise or refuses, a missing argument, a "%" at
  // the end.
  for (const char* format : {"%5d", "%-d", "%+d", "%ld", "%x", "%i", "%u", "%1$d", "%.2d", "%v", "%"}) {
    expectSimpleMatchesFmt(false, format, 7);
  }
  expectSimpleMatchesFmt(false, "%d", 4294967295u);  // printed as -1
  expectSimpleMatchesFmt(false, "%d %d", true, 'A');
  expectSimpleMatchesFmt(false, "%d", 2.5);
  // A text is a kind SimpleArg takes, so this one reaches SprintfSimple, which turns it down
  // because %d wants an integer; 2.5 above is ruled out by its type at compile time.
  expectSimpleMatchesFmt(false, "%d", "text");
  expectSimpleMatchesFmt(false, "%s", 5);
  expectSimpleMatchesFmt(false, "%s", nullText);  // "(null)"
  expectSimpleMatchesFmt(false, "%.2s", "abc");
  expectSimpleMatchesFmt(false, "%d %d", 1);
}

TEST_F(FacadeLoggerTest, NewAndWithDeriveWithoutChangingTheParent) {
  auto parent = make("info", {{"a", 1}, {"b", "parent"}});
  // b replaces the parent's value and c is added. The parent logs after this, so its line would
  // show any change the derivation made to it.
  auto child = parent->New({{"b", "child"}, {"c", true}});
  auto same = parent->With();
  child->Infof("c");
  parent->Infof("p");
  same->Infof("s");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"a":1,"b":"child","c":true,"level":"info","msg":"c",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"a":1,"b":"parent","level":"info","msg":"p",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[2], fmt::format(R"({{"a":1,"b":"parent","level":"info","msg":"s",{}}})", kTime) + "\n");
}

TEST_F(FacadeLoggerTest, ErrorfFieldIsForOneRecordOnly) {
  auto logger = make("info", {{"error", "earlier"}});
  // The passed error replaces the logger's own "error" field in this record only; the next record
  // shows "earlier" again. An empty Error replaces it too and is written as null.
  logger->Errorf(NewError("disk full"), "write failed");
  logger->Infof("next");
  logger->Errorf(Error(), "no error");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"error":"disk full","level":"error","msg":"write failed",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"error":"earlier","level":"info","msg":"next",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[2], fmt::format(R"({{"error":null,"level":"error","msg":"no error",{}}})", kTime) + "\n");
}

}  // namespace
}  // namespace cliframe::log
