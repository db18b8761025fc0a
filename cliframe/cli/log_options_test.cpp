#include "cliframe/cli/log_options.hpp"

#include <gtest/gtest.h>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/log/default.hpp"

namespace cliframe::cli {
namespace {


// A command that carries the log options the way the standard base does.
struct loggingCommand : PlainCommand, LogOptions, Initializer {
  static Declaration declaration() {
    return Declare<loggingCommand>(Embed<PlainCommand>(R"(name:"run")"),
                                   Embed<LogOptions>(R"(group:"Log Options")"));
  }
  Error Init(App& app) override { return LogOptions::Init(app); }
};

// Starts each test with unset logging defaults and puts the old ones back.
class LogOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = log::internal::SwapDefaults({}); }
  void TearDown() override { log::internal::SwapDefaults(std::move(saved_)); }

 private:
  log::internal::Defaults saved_;
};

TEST_F(LogOptionsTest, InitReplacesTheDefaultFactoryAndLogger) {
  LogOptions options;
  options.LogLevel = "debug";
  options.LogFormat = "json";
  options.LogFields = R"({"app":"basic"})";
  options.LogForceFormat = true;
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  auto before = log::internal::getLogger();
  EXPECT_FALSE(options.Init(app));
  auto factory = log::DefaultFactory();
  ASSERT_TRUE(factory.has_value());
  EXPECT_EQ(factory->Level, "debug");
  EXPECT_EQ(factory->Format, "json");
  EXPECT_EQ(factory->Fields, R"({"app":"basic"})");
  EXPECT_TRUE(factory->ForceFormat);
  EXPECT_NE(log::DefaultLogger(), before);
}

TEST_F(LogOptionsTest, OptionsComeFromTheCommandLineTheEnvironmentOrTheDefault) {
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
    static loggingCommand command;
    command = loggingCommand();
    app.AddCommand(&command);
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
  struct plainLogging : PlainCommand, LogOptions {
    static Declaration declaration() {
      return Declare<plainLogging>(Embed<PlainCommand>(R"(name:"run")"), Embed<LogOptions>(R"(group:"Log Options")"));
    }
  };
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo({{"LOG_FORMAT", "json"}}));
  static plainLogging command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run", "--log-level", "debug"})) << io.err;
  auto factory = log::DefaultFactory();
  ASSERT_TRUE(factory.has_value()) << "LogOptions::Init did not run";
  EXPECT_EQ(factory->Level, "debug");
  EXPECT_EQ(factory->Format, "json");
}

TEST_F(LogOptionsTest, HelpShowsTheGroupAsDeclared) {
  testing::TextIo io;
  App app = New("basic", "", "", "", io.parserIo());
  static loggingCommand command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"basic", "run", "--help"}));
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
  static loggingCommand command;
  app.AddCommand(&command);
  EXPECT_TRUE(app.Run({"prog", "run", "--log-level="}));
  EXPECT_EQ(io.err.substr(0, io.err.find('\n')),
            "Invalid value `' for option `--log-level'. Allowed values are: info, debug, warning or error");
}

}  // namespace
}  // namespace cliframe::cli
