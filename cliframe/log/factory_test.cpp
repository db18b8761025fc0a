/*
 * Drives LoggerFactory through its public calls and compares exact error texts and exact output
 * lines. Tests that look at output hand the factory a Capture's io, log through the finished
 * logger and read the lines back; their expected time is the same in every row. Factories meant to
 * fail mostly go without a Capture, as they write nothing. The test of ApplyToStandardLogger works
 * on the process-wide logger and leaves it at level error with the JSON format.
 */
#include "cliframe/log/factory.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cliframe/base/environment.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/log/testing/call_sites.hpp"
#include "cliframe/log/testing/capture.hpp"
#include "cliframe/structlog/logger.hpp"

namespace cliframe::log {
namespace {

// The names stand in the order of validLevels, not sorted, so adding or moving a table entry
// changes this text; the same goes for validFormats below.
constexpr char kInvalidLevel[] = "valid levels are: [info debug warning error panic]";
constexpr char kInvalidFormat[] = "valid formats are: [text json]";

// The error of made; its logger, when it has one, goes into *logger.
Error unpack(Result<std::shared_ptr<Logger>> made, std::shared_ptr<Logger>* logger) {
  // On failure *logger keeps what it held, so a test that expects null must pass in a fresh
  // pointer. On success the returned error is empty.
  if (made.ok()) *logger = *std::move(made);
  return made.error();
}

// Each row builds one factory, logs one debug and one info record, and counts what comes out. The
// rows for warning, error and panic expect no lines, since both records lie below those levels.
TEST(FactoryTest, NormalisesAndChecksTheLevel) {
  struct Case {
    const char* level;
    const char* normalised;
    // Only the start of the message; kInvalidLevel supplies the rest.
    const char* error;  // empty for success
    bool debugWritten;
    bool infoWritten;
  };
  const Case cases[] = {
      {"", "info", "", false, true},
      {"DEBUG", "debug", "", true, true},
      {"Debug", "debug", "", true, true},
      {"warning", "warning", "", false, false},
      {"Error", "error", "", false, false},
      {"panic", "panic", "", false, false},
      {"Verbose", "verbose", "invalid level verbose, ", false, false},
      {"warn", "warn", "invalid level warn, ", false, false},
      {"fatal", "fatal", "invalid level fatal, ", false, false},
  };
  for (const Case& c : cases) {
    testing::Capture capture;
    LoggerFactory factory{.Level = c.level, .Format = "json", .Io = capture.io()};
    std::shared_ptr<Logger> logger;
    Error err = unpack(factory.New({}), &logger);
    // Stands before the error branch because the lower-cased name is written back on failure too:
    // "Verbose" is refused yet reads "verbose" afterwards.
    EXPECT_EQ(factory.Level, c.normalised);
    if (*c.error != '\0') {
      ASSERT_TRUE(err) << c.level;
      EXPECT_EQ(err.message(), std::string(c.error) + kInvalidLevel);
      EXPECT_EQ(logger, nullptr);
      continue;
    }
    ASSERT_FALSE(err) << c.level << ": " << err.message();
    testing::CallSites()[0].log(*logger, 0, 0);  // debug
    testing::CallSites()[1].log(*logger, 0, 0);  // info
    auto lines = capture.lines();
    // The two flags add up to the line count: 1 + 1 = 2 for "DEBUG", 0 + 1 = 1 for the empty
    // level, 0 for "panic".
    EXPECT_EQ(lines.size(), size_t(c.debugWritten) + size_t(c.infoWritten)) << c.level;
    // The source-location hook comes with the debug level only.
    for (const std::string& line : lines) {
      EXPECT_EQ(nlohmann::json::parse(line).contains("source"), c.debugWritten) << c.level << ": " << line;
    }
  }
}

TEST(FactoryTest, NormalisesAndChecksTheFormat) {
  struct Case {
    const char* format;
    const char* normalised;
    // For a row that succeeds this is the whole line, newline included, as it is compared for
    // equality; for a failing row kInvalidFormat completes it.
    const char* lineStart;  // or the error's start
    bool fails;
  };
  const Case cases[] = {
      // No terminal-dependent default: empty is text, on a terminal or not.
      {"", "text", "time=\"2019-03-01T09:20:30Z\" level=info msg=m\n", false},
      {"TEXT", "text", "time=\"2019-03-01T09:20:30Z\" level=info msg=m\n", false},
      {"JSON", "json", R"({"level":"info","msg":"m","time":"2019-03-01T09:20:30Z"})"
                       "\n", false},
      {"XML", "xml", "invalid format xml, ", true},
  };
  for (const Case& c : cases) {
    testing::Capture capture;
    // Level stays empty and so becomes "info", which adds no hook; otherwise a source field would
    // appear in the expected lines.
    LoggerFactory factory{.Format = c.format, .Io = capture.io()};
    std::shared_ptr<Logger> logger;
    Error err = unpack(factory.New({}), &logger);
    EXPECT_EQ(factory.Format, c.normalised);
    if (c.fails) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.message(), std::string(c.lineStart) + kInvalidFormat);
      continue;
    }
    ASSERT_FALSE(err) << err.message();
    logger->Infof("m");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{c.lineStart});
  }
}

// Gives several bad settings at once, so the error that comes back shows which step ran first.
TEST(FactoryTest, LevelIsCheckedBeforeFormatAndFormatBeforeFields) {
  LoggerFactory both{.Level = "LOUD", .Format = "XML", .Fields = "["};
  std::shared_ptr<Logger> logger;
  EXPECT_EQ(unpack(both.New({}), &logger).message(), std::string("invalid level loud, ") + kInvalidLevel);
  EXPECT_EQ(both.Format, "XML");  // not reached

  // The empty level passes as "info", so the format is the first thing to fail; the broken JSON in
  // Fields is never decoded.
  LoggerFactory format{.Format = "XML", .Fields = "["};
  EXPECT_EQ(unpack(format.New({}), &logger).message(), std::string("invalid format xml, ") + kInvalidFormat);
}

// Covers merging and conversion together: a given field beats the default of the same name, the
// last of two equal JSON keys wins, a null field is kept, and nested values survive. In the JSON
// line the fields are sorted by name together with level, msg and time.
TEST(FactoryTest, DefaultFieldsFromJson) {
  testing::Capture capture;
  LoggerFactory factory{.Format = "json",
                        .Fields = R"({"app":"basic","n":1,"big":1000000,"nested":{"z":[1,2.5,"x",null,true],"a":{}},
                                      "gone":null,"app2":"dup","app2":"last"})",
                        .Io = capture.io()};
  std::shared_ptr<Logger> logger;
  ASSERT_FALSE(unpack(factory.New({{"app", "given"}, {"id", 7}}), &logger));
  logger->Infof("m");
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                R"({"app":"given","app2":"last","big":1000000,"gone":null,"id":7,"level":"info","msg":"m",)"
                R"("n":1,"nested":{"a":{},"z":[1,2.5,"x",null,true]},"time":"2019-03-01T09:20:30Z"})"
                "\n"});

  // Numbers are doubles: the text layouts write 1e+06.
  testing::Capture text;
  // With Format empty the same number goes through the text layout, which writes 1000000 as 1e+06
  // where the JSON layout wrote it in full.
  LoggerFactory textFactory{.Fields = R"({"big":1000000,"n":1})", .Io = text.io()};
  ASSERT_FALSE(unpack(textFactory.New({}), &logger));
  logger->Infof("m");
  EXPECT_EQ(text.lines(), std::vector<std::string>{"time=\"2019-03-01T09:20:30Z\" level=info msg=m big=1e+06 n=1\n"});
}

// Two kinds of failure meet here: valid JSON of the wrong type parses and then fails the
// conversion to an object (302), while malformed text fails in the parser (101). The messages are
// the JSON library's own, so a release that rewords them makes this test fail.
TEST(FactoryTest, FieldsThatAreNoObject) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1,2]", "[json.exception.type_error.302] type must be object, but is array"},
      {R"("text")", "[json.exception.type_error.302] type must be object, but is string"},
      {"12", "[json.exception.type_error.302] type must be object, but is number"},
      {"not json", "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing "
                   "value - invalid literal; last read: 'no'"},
      {R"({"a":1)", "[json.exception.parse_error.101] parse error at line 1, column 7: syntax error while parsing "
                    "object - unexpected end of input; expected '}'"},
  };
  for (const auto& [fields, message] : cases) {
    LoggerFactory factory{.Fields = fields};
    std::shared_ptr<Logger> logger;
    Error err = unpack(factory.New({}), &logger);
    ASSERT_TRUE(err) << fields;
    EXPECT_EQ(err.message(), message);
    EXPECT_EQ(logger, nullptr);
  }

  // The JSON literal null means no default fields.
  testing::Capture capture;
  // The blanks make the text non-empty, so it does reach the decoder, which ignores white space
  // around a value.
  LoggerFactory null{.Format = "json", .Fields = " null ", .Io = capture.io()};
  std::shared_ptr<Logger> logger;
  ASSERT_FALSE(unpack(null.New({}), &logger));
  logger->Infof("m");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{R"({"level":"info","msg":"m","time":"2019-03-01T09:20:30Z"})"
                                                      "\n"});
}

TEST(FactoryTest, DefaultFieldsDeeperThanTheLimitAreRefusedNotACrash) {
  // Wraps depth arrays in one object: nested(2) is {"a":[[]]}.
  auto nested = [](int depth) {
    return R"({"a":)" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
  };
  std::shared_ptr<Logger> logger;
  // 999 arrays and the object around them make exactly 1000 levels, which must still be accepted
  // and converted.
  LoggerFactory deepest{.Fields = nested(999)};
  EXPECT_FALSE(unpack(deepest.New({}), &logger));
  // Far beyond the limit, so that converting it level by level could exhaust the stack if the
  // refusal came too late.
  LoggerFactory tooDeep{.Fields = nested(100000)};
  EXPECT_EQ(unpack(tooDeep.New({}), &logger).message(), "default fields nest deeper than 1000 levels");
}

// Uses no factory at level "debug", so no hook is left behind on the shared logger.
TEST(FactoryTest, ApplyToStandardLogger) {
  structlog::Logger& standard = structlog::StandardLogger();
  LoggerFactory bad{.Level = "loud"};
  EXPECT_EQ(bad.ApplyToStandardLogger().message(), std::string("invalid level loud, ") + kInvalidLevel);
  // A good level with a bad format shows that the level change outlives the error.
  LoggerFactory badFormat{.Level = "Warning", .Format = "yaml"};
  EXPECT_EQ(badFormat.ApplyToStandardLogger().message(), std::string("invalid format yaml, ") + kInvalidFormat);
  EXPECT_EQ(standard.GetLevel(), structlog::Level::Warning);  // the level step ran
  LoggerFactory good{.Level = "error", .Format = "json"};
  EXPECT_FALSE(good.ApplyToStandardLogger());
  EXPECT_EQ(standard.GetLevel(), structlog::Level::Error);
}

// Checks the variable names formed from the prefix "log" and the names in declaration(), such as
// LOG_FORCE_FORMAT for ForceFormat. The fixed environment keeps the machine's own variables out,
// and New is not called, so the values are compared as loaded.
TEST(FactoryTest, EnvironmentNamesItsFields) {
  LoggerFactory factory;
  ASSERT_FALSE(envconfig::Process("log", &factory,
                                  FixedEnvironment({{"LOG_LEVEL", "debug"},
                                                    {"LOG_FORMAT", "json"},
                                                    {"LOG_FIELDS", R"({"a":1})"},
                                                    {"LOG_FORCE_FORMAT", "true"}})));
  EXPECT_EQ(factory.Level, "debug");
  EXPECT_EQ(factory.Format, "json");
  EXPECT_EQ(factory.Fields, R"({"a":1})");
  EXPECT_TRUE(factory.ForceFormat);
}

// A default field whose value holds a newline cannot write a record of its
// own: in every layout the record stays one line, and in the name=value one
// the forged text stays inside its quoted value.
TEST(FactoryTest, AFieldHoldingANewlineCannotForgeARecord) {
  struct Case {
    const char* format;
    // Selects the coloured layout, which writes values without quotes; there the escaped newline
    // alone keeps the record on one line.
    bool terminal;
    const char* line;
  };
  const Case cases[] = {
      {"text", false,
       R"(time="2019-03-01T09:20:30Z" level=info msg="starting http pprof endpoint" a="x\ny=forged level=error" )"
       R"(address="0.0.0.0:6061")"},
      {"text", true,
       "\x1b[90m[2019-03-01T09:20:30Z]\x1b[0m \x1b[32m INFO\x1b[0m starting http pprof endpoint \x1b[32ma\x1b[0m=x\\ny="
       "forged level=error \x1b[32maddress\x1b[0m=0.0.0.0:6061"},
      // JSON escapes it as it always has.
      {"json", false,
       R"({"a":"x\ny=forged level=error","address":"0.0.0.0:6061","level":"info","msg":"starting http pprof endpoint",)"
       R"("time":"2019-03-01T09:20:30Z"})"},
  };
  for (const Case& c : cases) {
    testing::Capture capture;
    // In this raw string \n is a JSON escape of two characters, which the decoder turns into a
    // real newline before the formatter sees the value.
    LoggerFactory factory{.Format = c.format, .Fields = R"({"a":"x\ny=forged level=error"})", .Io = capture.io(c.terminal)};
    std::shared_ptr<Logger> logger;
    ASSERT_FALSE(unpack(factory.New({}), &logger)) << c.format;
    // Logs through a derived logger, so the default field must carry over next to the added
    // address.
    logger->With({{"address", "0.0.0.0:6061"}})->Infof("starting http pprof endpoint");
    // Comparing with a list of one line also catches a forged second record.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string(c.line) + "\n"}) << c.format;
  }
}

}  // namespace
}  // namespace cliframe::log
