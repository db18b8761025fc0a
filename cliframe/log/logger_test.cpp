/*
 * Runs loggers against a capturing io and compares the lines they deliver. The fixture's make
 * builds a logger through LoggerFactory over the test's own capture_; the test logs through it,
 * then reads the lines back in the order written. The capture's clock stands still, so whole JSON
 * records can be compared, their keys sorted whatever order the fields were given in. Two tests go
 * without the fixture: one needs no logger, the other builds one per output format.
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
  // A pointer, so copies of the argument still count in the test's own variable.
  int* count;
};

// A type of the program's own with an fmt::formatter and nothing else.
struct Point {
  int x, y;
};

}  // namespace

template <>
struct fmt::formatter<Point> : fmt::formatter<std::string_view> {
  // Writes straight to the output and ignores any width the inherited parse accepted, so the
  // padding expected for %8s below has to come from the logging side.
  auto format(const Point& p, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "({}, {})", p.x, p.y);
  }
};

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

// The capture's fixed time; the doubled braces around it in the expectations are fmt's escapes for
// single ones.
constexpr std::string_view kTime = R"("time":"2019-03-01T09:20:30Z")";

class FacadeLoggerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Logger> make(const std::string& level, const log::Fields& fields = {}) {
    LoggerFactory factory{.Level = level, .Format = "json", .Io = capture_.io()};
    Result<std::shared_ptr<Logger>> logger = factory.New(fields);
    // EXPECT, not ASSERT: ASSERT returns without a value, which does not compile in a function
    // with a result.
    EXPECT_TRUE(logger.ok()) << logger.error().message();
    return logger.ok() ? *logger : nullptr;
  }

  // The io's closures point at this object, so it has to outlive the loggers that write through
  // it.
  testing::Capture capture_;
};

TEST_F(FacadeLoggerTest, LevelTestComesBeforeFormatting) {
  int formatted = 0;
  auto info = make("info");
  info->Debugf("value %s", Counted{&formatted});
  // Checking the lines alone would also pass for a logger that formats first and discards the text
  // afterwards.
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
  auto panic = make("panic");
  panic->Debugf("d");
  panic->Infof("i");
  panic->Warningf("w");
  panic->Errorf(NewError("e"), "e");
  EXPECT_TRUE(capture_.lines().empty());
}

TEST_F(FacadeLoggerTest, PrintfSubstitution) {
  auto logger = make("info");
  logger->Infof("%s=%d hex=%#x", "n", 42, 255);
  logger->Infof("100%% sure");
  logger->Infof("%d items", "many");  // a placeholder fmt refuses for this argument
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(R"("msg":"n=42 hex=0xff")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("msg":"100% sure")"), std::string::npos) << lines[1];
  // The refused format stays unsubstituted and a marker follows it; the marker's wording after
  // "%!(" is left open.
  EXPECT_NE(lines[2].find(R"("msg":"%d items %!()"), std::string::npos) << lines[2];
}

TEST_F(FacadeLoggerTest, ErrorsAndTypesWithAFormatterAreWrittenAsText) {
  auto logger = make("info");
  Error err = NewError("disk full");
  logger->Infof("%v|%s|%v|%8s|%v", err, err, Error(), Point{1, 2}, Point{3, 4});
  // 2^64-1 would come out as -1 if the argument were narrowed to a signed 64-bit integer.
  logger->Infof("%d", std::numeric_limits<std::uint64_t>::max());
  logger->Infof("%v %s", std::chrono::seconds(90), std::chrono::duration<double, std::milli>(2.5));
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], fmt::format(R"({{"level":"info","msg":"1m30s 2.5ms",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[0], fmt::format(R"x({{"level":"info","msg":"disk full|disk full|\u003cnil\u003e|  (1, 2)|(3, 4)",{}}})x", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"level":"info","msg":"18446744073709551615",{}}})", kTime) + "\n");
  EXPECT_EQ(fmt::format("{}", err), "disk full");
}

TEST_F(FacadeLoggerTest, DurationsAreFieldValuesInTheirTextForm) {
  using namespace std::chrono_literals;
  auto logger = make("info");
  // Different duration types end in one text form: 1500ms gives "1.5s" and half a second held in a
  // double gives "500ms".
  logger->With({{"dur", Duration(1500ms)}, {"s", 3s}, {"half", std::chrono::duration<double>(0.5)}})->Infof("m");
  Fields fields = {{"min", std::chrono::minutes(90)}};
  logger->With(fields)->Infof("m");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"dur":"1.5s","half":"500ms","level":"info","msg":"m","s":"3s",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"level":"info","min":"1h30m0s","msg":"m",{}}})", kTime) + "\n");
}

// The wanted texts cover a plain message, an unsigned value beyond the signed range, %q adding
// quotes, and a missing argument marked in place after %% became a single percent sign.
TEST(NewErrorfTest, FormatsWithTheLoggingVerbs) {
  Error cause = NewError("no space");
  struct Case {
    std::string want;
    Error got;
  } cases[] = {
      {"plain", NewErrorf("plain")},
      {"step 3 of 18446744073709551615: no space", NewErrorf("step %d of %d: %v", 3, std::numeric_limits<std::uint64_t>::max(), cause)},
      {"\"a b\" at (1, 2) after 1.5s", NewErrorf("%q at %v after %s", "a b", Point{1, 2}, Duration(std::chrono::milliseconds(1500)))},
      {"50% %!d(MISSING)", NewErrorf("50%% %d")},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.got);
    EXPECT_EQ(c.got.message(), c.want);
  }
}

TEST_F(FacadeLoggerTest, AMissingArgumentMarksOnlyItsPlaceholder) {
  make("info")->Infof("%s %s", "only one");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], fmt::format(R"x({{"level":"info","msg":"only one %!s(MISSING)",{}}})x", kTime) + "\n");
}

TEST(EmptyErrorFieldTest, IsWrittenAsTheNullValueInEachFormat) {
  for (const char* format : {"json", "text"}) {
    testing::Capture capture;
    LoggerFactory factory{.Format = format, .Io = capture.io()};
    Result<std::shared_ptr<Logger>> logger = factory.New({});
    ASSERT_TRUE(logger.ok()) << logger.error().message();
    (*logger)->With({{"error", Error()}})->Infof("m");
    (*logger)->With({{"error", nullptr}})->Infof("m");
    (*logger)->Errorf(Error(), "m");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u) << format;
    // Comparing with the nullptr line keeps the test free of how each format spells null.
    EXPECT_EQ(lines[0], lines[1]) << format;
    // Errorf writes at error level; past the level the lines agree.
    EXPECT_EQ(lines[2].substr(lines[2].find("msg")), lines[1].substr(lines[1].find("msg"))) << format;
  }
}

TEST_F(FacadeLoggerTest, NewAndWithDeriveWithoutChangingTheParent) {
  auto parent = make("info", {{"a", 1}, {"b", "parent"}});
  // "b" is replaced and "c" added in the child alone; the parent logs after the child here, so a
  // leak into its fields would show.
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
  logger->Errorf(NewError("disk full"), "write failed");
  logger->Infof("next");
  // An empty error still overrides the logger's own "error" field: the record carries null, not
  // "earlier".
  logger->Errorf(Error(), "no error");
  auto lines = capture_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], fmt::format(R"({{"error":"disk full","level":"error","msg":"write failed",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[1], fmt::format(R"({{"error":"earlier","level":"info","msg":"next",{}}})", kTime) + "\n");
  EXPECT_EQ(lines[2], fmt::format(R"({{"error":null,"level":"error","msg":"no error",{}}})", kTime) + "\n");
}

}  // namespace
}  // namespace cliframe::log
