/*
 * Checks that log options given on the command line or in the environment reach the command's
 * fields and, through Init, the process-wide logging defaults. The tests that run a command
 * register a static one with a fresh App, call Run with a full argument list and then look at the
 * fields, the default factory or the captured output. Since the logging defaults are shared by the
 * whole process, the fixture swaps them out around each test. One test needs no fixture: it
 * compares declarations with their copies member by member, going down into embedded records.
 */
#include "cliframe/cli/log_options.hpp"

#include <gtest/gtest.h>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/log/default.hpp"

namespace cliframe::cli {
namespace {

// A command that carries the log options as a group; their Init runs on
// its own, with nothing forwarded.
struct LoggingCommand : PlainCommand, LogOptions {
  // Declares no Init and is no Initializer, so the run cycle looks for one in the embedded records
  // and finds that of LogOptions.
  static Declaration declaration() {
    return Declare<LoggingCommand>(Embed<PlainCommand>(R"(name:"run")"),
                                   Embed<LogOptions>(R"(group:"Log Options")"));
  }
};

// Starts each test with unset logging defaults and puts the old ones back.
class LogOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = log::internal::SwapDefaults({}); }
  void TearDown() override { log::internal::SwapDefaults(std::move(saved_)); }

 private:
  // Holds what SwapDefaults handed back in SetUp until TearDown moves it in again.
  log::internal::Defaults saved_;
};

// Expects copy to declare what real declares: the same members in the same
// order with the same attributes, and embedded records that declare the
// same in turn. An embedded record's own name may differ (the copy's stands
// in for a type it cannot see).
void expectSameDeclaration(const Declaration& real, const Declaration& copy) {
  // The loop indexes both lists with the same i, so unequal sizes must stop here. ASSERT returns
  // from this call only; the caller goes on with its next comparison.
  ASSERT_EQ(real.members.size(), copy.members.size()) << real.name;
  for (size_t i = 0; i < real.members.size(); ++i) {
    const Member& a = real.members[i];
    const Member& b = copy.members[i];
    EXPECT_EQ(a.embedded, b.embedded) << real.name << " member " << i;
    EXPECT_EQ(a.attributes, b.attributes) << real.name << "." << a.name;
    EXPECT_EQ(a.kind, b.kind) << real.name << "." << a.name;
    if (!a.embedded) {
      EXPECT_EQ(a.name, b.name) << real.name << " member " << i;
      EXPECT_EQ(a.typeName, b.typeName) << real.name << "." << a.name;
    }
    // Both pointers are tested because each is called to get the nested declaration.
    if (a.record != nullptr && b.record != nullptr) expectSameDeclaration(*a.record(), *b.record());
  }
}

// The parser's tests carry copies of these declarations, since flags may
// not see cli; each must say the same as its original.
TEST(StandardBaseDeclarations, AreTheOnesTheParsersTestsCopy) {
  {
    // The helper's checks report the same source lines for all three pairs, so the trace tells
    // which pair failed.
    SCOPED_TRACE("LogOptions");
    expectSameDeclaration(DeclarationOf<LogOptions>(), DeclarationOf<flags::testing::LogOptions>());
  }
  {
    SCOPED_TRACE("ProfilerOptions");
    expectSameDeclaration(DeclarationOf<ProfilerOptions>(), DeclarationOf<flags::testing::ProfilerOptions>());
  }
  {
    SCOPED_TRACE("Command");
    expectSameDeclaration(DeclarationOf<Command>(), DeclarationOf<flags::testing::StandardBase>());
  }
}

TEST_F(LogOptionsTest, InitReplacesTheDefaultFactoryAndLogger) {
  // Init is called directly, with no parse before it, so the fields are filled by hand and must
  // arrive in the factory unchanged.
  LogOptions options;
  options.LogLevel = "debug";
  options.LogFormat = "json";
  options.LogFields = R"({"app":"basic"})";
  options.LogForceFormat = true;
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  // Read before Init, so that the last check can tell a new logger from the one that was there.
  auto before = log::internal::getLogger();
  EXPECT_FALSE(options.Init(app));
  auto factory = log::DefaultFactory();
  ASSERT_TRUE(factory.has_value());
  EXPECT_EQ(factory->Level, "debug");
  EXPECT_EQ(factory->Format, "json");
  EXPECT_EQ(factory->Fields, R"({"app":"basic"})");
  EXPECT_TRUE(factory->ForceFormat);
  EXPECT_NE(log::DefaultLogger().get(), before);
}

TEST_F(LogOptionsTest, OptionsComeFromTheCommandLineTheEnvironmentOrTheDefault) {
  // Each row gives the arguments, the environment and the four values expected after the run. The
  // command line wins over the environment: error beats debug. A LOG_LEVEL outside the choices,
  // such as verbose, or an empty one leaves the level empty instead of falling back to info, and
  // the run still succeeds. An empty LOG_FORCE_FORMAT switches the flag on, while the text false
  // leaves it off.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> env;
    std::string level, format, fields;
    bool force;
  } cases[] = {
      {{"run"}, {}, "info", "", "", false},
      {{"run"}, {{"LOG_LEVEL", "debug"}, {"LOG_FORMAT", "json"}}, "debug", "json", "", false},
      {{"run", "--log-level=error"}, {{"LOG_LEVEL", "debug"}}, "error", "", "", false},
      {{"run"}, {{"LOG_LEVEL", "verbose"}}, "", "", "", false},
      {{"run"}, {{"LOG_LEVEL", ""}, {"LOG_FORCE_FORMAT", ""}}, "", "", "", true},
      {{"run"}, {{"LOG_FORCE_FORMAT", "false"}, {"LOG_FIELDS", R"({"a":1})"}}, "info", "", R"({"a":1})", false},
      {{"run", "--log-force-format", "--log-fields", "{}"}, {}, "info", "", "{}", true},
  };
  for (auto& c : cases) {
    testing::TextIo io;
    App app = New("prog", "", "", "", io.parserIo(c.env));
    static LoggingCommand command;
    // The static object is the same one in every iteration, so it is reset here; otherwise values
    // parsed for an earlier row could pass for results of this one.
    command = LoggingCommand();
    app.AddCommand(&command);
    // Run expects the program name first, so it is put before the arguments of the row.
    std::vector<std::string> args = {"prog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_FALSE(app.Run(args)) << io.err;
    EXPECT_EQ(command.LogLevel, c.level) << args.back();
    EXPECT_EQ(command.LogFormat, c.format) << args.back();
    EXPECT_EQ(command.LogFields, c.fields) << args.back();
    EXPECT_EQ(command.LogForceFormat, c.force) << args.back();
  }
}

TEST_F(LogOptionsTest, EmbeddedWithoutForwardingItsInitStillTakesEffect) {
  struct PlainLogging : PlainCommand, LogOptions {
    static Declaration declaration() {
      return Declare<PlainLogging>(Embed<PlainCommand>(R"(name:"run")"), Embed<LogOptions>(R"(group:"Log Options")"));
    }
  };
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo({{"LOG_FORMAT", "json"}}));
  static PlainLogging command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run", "--log-level", "debug"})) << io.err;
  auto factory = log::DefaultFactory();
  // SetUp left no default factory, so finding one after Run shows that the embedded Init was
  // called. The level comes from the command line and the format from the environment, so both
  // sources were read before it ran.
  ASSERT_TRUE(factory.has_value()) << "LogOptions::Init did not run";
  EXPECT_EQ(factory->Level, "debug");
  EXPECT_EQ(factory->Format, "json");
}

TEST_F(LogOptionsTest, HelpShowsTheGroupAsDeclared) {
  testing::TextIo io;
  App app = New("basic", "", "", "", io.parserIo());
  static LoggingCommand command;
  app.AddCommand(&command);
  // Asking for help counts as success, and the text goes to the output stream, not the error
  // stream.
  EXPECT_FALSE(app.Run({"basic", "run", "--help"}));
  // The match covers indentation and wrapping too. Descriptions start after 49 characters: 10 of
  // indentation, 38 for the longest option, --log-level with its choices, and one space. Wrapped
  // lines start at the same column.
  EXPECT_NE(io.out.find("\n"
                        "    Log Options:\n"
                        "          --log-level=[info|debug|warning|error] Logging level (default: info)\n"
                        "                                                 [$LOG_LEVEL]\n"
                        "          --log-format=[text|json]               log format, defaults to text\n"
                        "                                                 on a terminal and json\n"
                        "                                                 otherwise [$LOG_FORMAT]\n"
                        "          --log-fields=                          default fields for the logger,\n"
                        "                                                 specified in json [$LOG_FIELDS]\n"
                        "          --log-force-format                     ignore if it is running on a\n"
                        "                                                 terminal or not\n"
                        "                                                 [$LOG_FORCE_FORMAT]\n"),
            std::string::npos)
      << io.out;
}

TEST_F(LogOptionsTest, AnInvalidChoiceOnTheCommandLineListsTheChoices) {
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  static LoggingCommand command;
  app.AddCommand(&command);
  // An empty value on the command line is refused, unlike the empty LOG_LEVEL in the table above.
  // Only the first line of the error text is compared, so whatever follows it may change freely.
  EXPECT_TRUE(app.Run({"prog", "run", "--log-level="}));
  EXPECT_EQ(io.err.substr(0, io.err.find('\n')),
            "Invalid value `' for option `--log-level'. Allowed values are: info, debug, warning or error");
}

}  // namespace
}  // namespace cliframe::cli
