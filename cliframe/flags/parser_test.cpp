/*
 * Runs command lines through Parser::Parse and compares what is returned and what is left behind:
 * the error, the option fields, the plain words, the handler call and the texts written. The Basic
 * fixture keeps one program with the commands sleep and version for the length of a test, so
 * fields persist from parse to parse unless a test replaces the record. The tests of short names,
 * nesting and required options build their own parsers over small records declared beside them.
 */
#include "cliframe/flags/parser.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/captured_io.hpp"

namespace cliframe::flags {
namespace {

using namespace std::chrono_literals;

// Records what the handler sees. io is declared before program because members are built in that
// order and program takes io.Io() on construction.
class Basic : public ::testing::Test {
 protected:
  Basic() {
    program.parser.SetCommandHandler([this](Command& selected, const std::vector<std::string>& args) {
      handled = &selected;
      handledArgs = args;
      return handlerResult;
    });
  }

  Error parse(const std::vector<std::string>& args) {
    io.Clear();
    // A non-null handled then proves that this parse reached the handler. handledArgs isn't
    // cleared, so it means something only when handled is set.
    handled = nullptr;
    return program.parser.Parse(args).error();
  }

  testing::CapturedIo io;
  testing::BasicProgram program{io.Io()};
  Command* handled = nullptr;
  std::vector<std::string> handledArgs;
  Error handlerResult;
};

// Pins each kind's number to its name, so a kind inserted among the others breaks the match. The
// list and the loop bound have to grow together when one is added at the end.
TEST(ErrorKinds, NamesInCodeOrder) {
  const char* names[] = {"unknown", "expected argument",    "unknown flag",    "unknown group",       "marshal",
                         "help",    "no argument for bool", "required",        "short name too long", "duplicated flag",
                         "tag",     "command required",     "unknown command", "invalid choice",      "invalid tag"};
  for (int code = 0; code < 15; ++code) EXPECT_EQ(KindName(ErrorKind(code)), names[code]) << code;
}

// Several rows fix which error wins. "foo --bogus" reports the unknown command, not the option
// after it. "--log-level" before "sleep" is unknown because it belongs to sleep, which has not
// been selected yet. After "--" the word "sleep" is plain and selects nothing, so the message ends
// up suggesting the very word that was given. 9223372036854775808 is one more than the largest
// signed 64-bit integer.
TEST_F(Basic, CommandLineErrorsArePrintedAloneOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {{}, ErrorKind::CommandRequired, "Please specify one command of: sleep or version"},
      {{"slep"}, ErrorKind::UnknownCommand, "Unknown command `slep', did you mean `sleep'?"},
      {{"foo"}, ErrorKind::UnknownCommand, "Unknown command `foo'. Please specify one command of: sleep or version"},
      {{"foo", "--bogus"},
       ErrorKind::UnknownCommand,
       "Unknown command `foo'. Please specify one command of: sleep or version"},
      {{"--", "sleep"}, ErrorKind::UnknownCommand, "Unknown command `sleep', did you mean `sleep'?"},
      {{"--help=x"}, ErrorKind::NoArgumentForBool, "bool flag `-h, --help' cannot have an argument"},
      {{"-h=x"}, ErrorKind::NoArgumentForBool, "bool flag `-h, --help' cannot have an argument"},
      {{"-xh"}, ErrorKind::UnknownFlag, "unknown flag `x'"},
      {{"--bogus=1"}, ErrorKind::UnknownFlag, "unknown flag `bogus'"},
      {{"--log-level", "debug", "sleep"}, ErrorKind::UnknownFlag, "unknown flag `log-level'"},
      {{"version", "--log-level", "debug"}, ErrorKind::UnknownFlag, "unknown flag `log-level'"},
      {{"sleep", "--log-fields", "-x"},
       ErrorKind::ExpectedArgument,
       "expected argument for flag `--log-fields', but got option `-x'"},
      {{"sleep", "--log-fields", "-1"},
       ErrorKind::ExpectedArgument,
       "expected argument for flag `--log-fields', but got option `-1'"},
      {{"sleep", "--duration", "--log-fields"},
       ErrorKind::ExpectedArgument,
       "expected argument for flag `--duration', but got option `--log-fields'"},
      {{"sleep", "--duration", "-x"},
       ErrorKind::ExpectedArgument,
       "expected argument for flag `--duration', but got option `-x'"},
      {{"sleep", "--log-fields", "--"},
       ErrorKind::ExpectedArgument,
       "expected argument for flag `--log-fields', but got double dash `--'"},
      {{"sleep", "--log-fields"}, ErrorKind::ExpectedArgument, "expected argument for flag `--log-fields'"},
      {{"sleep", "--log-force-format="},
       ErrorKind::NoArgumentForBool,
       "bool flag `--log-force-format' cannot have an argument"},
      {{"sleep", "--log-level="},
       ErrorKind::InvalidChoice,
       "Invalid value `' for option `--log-level'. Allowed values are: info, debug, warning or error"},
      {{"sleep", "--log-format=xml"},
       ErrorKind::InvalidChoice,
       "Invalid value `xml' for option `--log-format'. Allowed values are: text or json"},
      {{"sleep", "--log-format", "\"xml\""},
       ErrorKind::InvalidChoice,
       "Invalid value `xml' for option `--log-format'. Allowed values are: text or json"},
      {{"sleep", "--duration=abc"},
       ErrorKind::Marshal,
       "invalid argument for flag `--duration' (expected duration): invalid duration \"abc\""},
      {{"sleep", "--profiler-block-rate=x"},
       ErrorKind::Marshal,
       "invalid argument for flag `--profiler-block-rate' (expected int): parsing \"x\": invalid syntax"},
      {{"sleep", "--profiler-mutex-rate", "9223372036854775808"},
       ErrorKind::Marshal,
       "invalid argument for flag `--profiler-mutex-rate' (expected int): parsing \"9223372036854775808\": value out "
       "of range"},
      {{"sleep", "--log-fields=\"abc"},
       ErrorKind::Marshal,
       "invalid argument for flag `--log-fields' (expected string): invalid syntax"},
      {{"sleep", "--log-fields", R"("\q")"},
       ErrorKind::Marshal,
       "invalid argument for flag `--log-fields' (expected string): invalid syntax"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    Error err = parse(c.args);
    const auto* e = err.As<CommandLineError>();
    ASSERT_NE(e, nullptr) << line;
    EXPECT_EQ(e->kind(), c.kind) << line;
    EXPECT_EQ(err.message(), c.message) << line;
    EXPECT_EQ(io.err, std::vector<std::string>{c.message + "\n"}) << line;
    EXPECT_TRUE(io.out.empty()) << line;
    EXPECT_EQ(handled, nullptr) << line;
  }
}

// The last of two equal options wins. Whether a word like "-1s" can be a value depends on the
// option's type: --duration takes it, while the table above refuses "-1" for the string option
// --log-fields. "-" and "---x" don't have an option's form, so they serve as values or as plain
// words. After "--" even "--duration" is plain, and Sleep gets its default of 1s.
TEST_F(Basic, ScansOptionsAndPlainWordsInAnyOrder) {
  struct Case {
    std::vector<std::string> args;
    Duration sleep;
    std::string logFields;
    std::vector<std::string> plain;
  } cases[] = {
      {{"sleep"}, 1s, "", {}},
      {{"sleep", "--duration=2s"}, 2s, "", {}},
      {{"sleep", "--duration", "2s"}, 2s, "", {}},
      {{"sleep", "extra", "--duration", "2s", "more"}, 2s, "", {"extra", "more"}},
      {{"sleep", "--duration=1s", "--duration=2s"}, 2s, "", {}},
      {{"sleep", "--duration", "-1s"}, -1s, "", {}},
      {{"sleep", "--duration=-90m"}, -90min, "", {}},
      {{"sleep", "-", "---x"}, 1s, "", {"-", "---x"}},
      {{"sleep", "--", "--duration", "2s"}, 1s, "", {"--duration", "2s"}},
      {{"sleep", "--log-fields", "a=b"}, 1s, "a=b", {}},
      {{"sleep", "--log-fields=--x"}, 1s, "--x", {}},
      {{"sleep", "--log-fields", "---x"}, 1s, "---x", {}},
      {{"sleep", "--log-fields", "-"}, 1s, "-", {}},
      {{"sleep", "--log-fields", R"("tab\there \u00e9 \"q\"")"}, 1s, "tab\there \xC3\xA9 \"q\"", {}},
      {{"sleep", "--log-fields=x\"y"}, 1s, "x\"y", {}},
      {{"sleep", "version"}, 1s, "", {"version"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    // A new record for each row, so that a value written by an earlier row can't pass for this
    // row's result.
    program.sleepRecord = testing::SleepCommand{};
    Error err = parse(c.args);
    EXPECT_FALSE(err) << line << ": " << err.message();
    EXPECT_EQ(handled, program.sleep) << line;
    EXPECT_EQ(handledArgs, c.plain) << line;
    // Parses the same words again because parse() returns just the error. The checks below
    // therefore see the record after two parses, and io.err has collected the output of both.
    EXPECT_EQ(program.parser.Parse(c.args).value(), c.plain) << line;
    EXPECT_EQ(program.sleepRecord.Sleep, c.sleep) << line;
    EXPECT_EQ(program.sleepRecord.LogFields, c.logFields) << line;
    EXPECT_TRUE(io.err.empty()) << line;
  }
}

TEST_F(Basic, BooleansAreTrueWhenGiven) {
  ASSERT_FALSE(parse({"sleep", "--profiler-http", "--log-force-format"}));
  EXPECT_TRUE(program.sleepRecord.ProfilerHTTP);
  EXPECT_TRUE(program.sleepRecord.LogForceFormat);
  // With neither a variable nor a default to use, fallBack returns before ResetValue. A caller
  // that parses twice has to clear such a boolean itself to see false again.
  ASSERT_FALSE(parse({"sleep"}));
  EXPECT_TRUE(program.sleepRecord.ProfilerHTTP) << "without a source the field keeps its value";
}

// A variable that is set shuts out the default even when its value is refused: LOG_LEVEL=verbose
// is not a choice and leaves "", not "info". An empty variable counts as set: it turns the boolean
// on, empties the endpoint and is refused as a level. For the boolean "True" converts and "yes"
// does not. Quotes in a variable stay part of the value, whereas a quoted value on the command
// line is decoded.
TEST_F(Basic, ValuesComeFromTheCommandLineThenTheEnvironmentThenTheDefaults) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::vector<std::string> args;
    std::string level, format, endpoint;
    bool forceFormat;
    int64_t blockRate, mutexFraction;
  } cases[] = {
      {{}, {}, "info", "", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_LEVEL", "debug"}}, {}, "debug", "", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_LEVEL", "debug"}}, {"--log-level=error"}, "error", "", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_LEVEL", "verbose"}, {"LOG_FORMAT", "xml"}}, {}, "", "", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_LEVEL", ""}, {"LOG_FORMAT", "json"}}, {}, "", "json", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_FORCE_FORMAT", ""}}, {}, "info", "", "0.0.0.0:6061", true, 0, 0},
      {{{"LOG_FORCE_FORMAT", "True"}}, {}, "info", "", "0.0.0.0:6061", true, 0, 0},
      {{{"LOG_FORCE_FORMAT", "false"}}, {}, "info", "", "0.0.0.0:6061", false, 0, 0},
      {{{"LOG_FORCE_FORMAT", "yes"}}, {}, "info", "", "0.0.0.0:6061", false, 0, 0},
      {{{"PROFILER_BLOCK_RATE", "12"}, {"PROFILER_MUTEX_FRACTION", "-3"}},
       {},
       "info",
       "",
       "0.0.0.0:6061",
       false,
       12,
       -3},
      {{{"PROFILER_BLOCK_RATE", "x"}, {"PROFILER_MUTEX_RATE", "5"}}, {}, "info", "", "0.0.0.0:6061", false, 0, 0},
      {{{"PROFILER_ENDPOINT", ""}}, {}, "info", "", "", false, 0, 0},
      {{{"PROFILER_ENDPOINT", "\"quoted\""}}, {}, "info", "", "\"quoted\"", false, 0, 0},
  };
  for (const Case& c : cases) {
    io.env = c.env;
    program.sleepRecord = testing::SleepCommand{};
    std::vector<std::string> args = {"sleep"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string where = "env of " + std::to_string(c.env.size()) + (c.env.empty() ? "" : ", " + c.env.begin()->first);
    ASSERT_FALSE(parse(args)) << where;
    const auto& r = program.sleepRecord;
    EXPECT_EQ(r.LogLevel, c.level) << where;
    EXPECT_EQ(r.LogFormat, c.format) << where;
    EXPECT_EQ(r.ProfilerEndpoint, c.endpoint) << where;
    EXPECT_EQ(r.LogForceFormat, c.forceFormat) << where;
    EXPECT_EQ(r.ProfilerBlockRate, c.blockRate) << where;
    EXPECT_EQ(r.ProfilerMutexFraction, c.mutexFraction) << where;
    EXPECT_TRUE(io.err.empty()) << where << ": dropped values say nothing";
  }
}

// The fields start away from zero to tell a reset from a field left alone: the refused "x" turns 7
// into 0. LogLevel ends empty rather than at its default "info", since the variable has already
// displaced the default.
TEST_F(Basic, ADroppedValueLeavesTheZeroValueNotTheOldOne) {
  program.sleepRecord.ProfilerBlockRate = 7;
  program.sleepRecord.LogLevel = "error";
  program.sleepRecord.LogForceFormat = true;
  io.env = {{"PROFILER_BLOCK_RATE", "x"}, {"LOG_LEVEL", "loud"}, {"LOG_FORCE_FORMAT", "maybe"}};
  ASSERT_FALSE(parse({"sleep"}));
  EXPECT_EQ(program.sleepRecord.ProfilerBlockRate, 0);
  EXPECT_EQ(program.sleepRecord.LogLevel, "");
  EXPECT_FALSE(program.sleepRecord.LogForceFormat);
}

// fallBack starts at the root and visits the sub-commands whether selected or not, so sleep's
// record is filled although version was chosen.
TEST_F(Basic, EveryCommandGetsItsFallbacksNotOnlyTheSelectedOne) {
  io.env = {{"LOG_LEVEL", "debug"}};
  ASSERT_FALSE(parse({"version"}));
  EXPECT_EQ(handled, program.version);
  EXPECT_EQ(program.sleepRecord.LogLevel, "debug");
  EXPECT_EQ(program.sleepRecord.Sleep, 1s);
}

// Scan fails before fallBack runs, so LogLevel stays empty despite the variable and Sleep stays 0s
// instead of getting its default of 1s.
TEST_F(Basic, AnOptionErrorAppliesNoFallback) {
  io.env = {{"LOG_LEVEL", "debug"}};
  EXPECT_TRUE(parse({"sleep", "--bogus"}));
  EXPECT_EQ(program.sleepRecord.LogLevel, "");
  EXPECT_EQ(program.sleepRecord.Sleep, 0s);
}

// In the third row both variables are refused, and the error names LOG_LEVEL because the walk over
// the options meets it first; the map's order, which puts LOG_FORCE_FORMAT ahead, plays no part.
// The kind is not read in rows with an empty message, which is why they give {}.
TEST_F(Basic, UnderTheStrictRuleARefusedEnvironmentValueIsAnError) {
  program.parser.SetStrictEnvironment(true);
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::vector<std::string> args;
    ErrorKind kind;
    std::string message;  // empty: the parse succeeds
  } cases[] = {
      {{{"PROFILER_BLOCK_RATE", "x"}}, {"sleep"}, ErrorKind::Marshal,
       "environment variable `PROFILER_BLOCK_RATE': invalid argument for flag `--profiler-block-rate' (expected "
       "int): parsing \"x\": invalid syntax"},
      {{{"LOG_LEVEL", "loud"}}, {"sleep"}, ErrorKind::InvalidChoice,
       "environment variable `LOG_LEVEL': Invalid value `loud' for option `--log-level'. Allowed values are: info, "
       "debug, warning or error"},
      {{{"LOG_FORCE_FORMAT", "yes"}, {"LOG_LEVEL", "loud"}}, {"sleep"}, ErrorKind::InvalidChoice,
       "environment variable `LOG_LEVEL': Invalid value `loud' for option `--log-level'. Allowed values are: info, "
       "debug, warning or error"},
      {{{"LOG_FORCE_FORMAT", "yes"}}, {"sleep"}, ErrorKind::Marshal,
       "environment variable `LOG_FORCE_FORMAT': invalid argument for flag `--log-force-format' (expected bool): "
       "parsing \"yes\": invalid syntax"},
      // Values that fit, a value the command line overrides, and the
      // options of a command that was not selected are no error.
      {{{"LOG_LEVEL", "debug"}, {"LOG_FORCE_FORMAT", ""}, {"PROFILER_BLOCK_RATE", "3"}}, {"sleep"}, {}, ""},
      {{{"PROFILER_BLOCK_RATE", "x"}}, {"sleep", "--profiler-block-rate=4"}, {}, ""},
      {{{"LOG_LEVEL", "loud"}}, {"version"}, {}, ""},
  };
  for (const Case& c : cases) {
    io.env = c.env;
    Error err = parse(c.args);
    std::string where = c.env.begin()->first + " with " + c.args.back();
    if (c.message.empty()) {
      EXPECT_FALSE(err) << where << ": " << err.message();
      continue;
    }
    EXPECT_TRUE(IsKind(err, c.kind)) << where;
    EXPECT_EQ(err.message(), c.message) << where;
    EXPECT_EQ(io.err, std::vector<std::string>{c.message + "\n"}) << where;
    EXPECT_EQ(handled, nullptr) << where << ": the command does not run";
  }
}

// Help travels as an error so that it stops the parse: "--bogus" after "-h" is not reached, and
// the handler does not run.
TEST_F(Basic, HelpGoesToStandardOutputWithOneMoreNewline) {
  Error err = parse({"sleep", "--duration=2s", "-h", "--bogus"});
  ASSERT_TRUE(IsKind(err, ErrorKind::Help));
  EXPECT_EQ(io.out, std::vector<std::string>{err.message() + "\n"});
  // Help() builds the text anew after the parse and still matches, because the selection stays and
  // the defaults to show were recorded before "--duration=2s" wrote its field.
  EXPECT_EQ(err.message(), program.parser.Help());
  EXPECT_TRUE(io.err.empty());
  EXPECT_EQ(handled, nullptr);

  // The reverse order, "-xh", is an unknown flag in the error table: a group is read from left to
  // right.
  EXPECT_TRUE(IsKind(parse({"-hx"}), ErrorKind::Help)) << "the help action runs before x is reached";
}

// Compares the Error itself besides its text, so wrapping the handler's error or turning it into a
// CommandLineError would break the test.
TEST_F(Basic, TheHandlersErrorIsPrintedAndReturnedUnchanged) {
  handlerResult = NewError("it failed");
  Error err = program.parser.Parse({"sleep", "a", "b"}).error();
  EXPECT_EQ(err, handlerResult);
  EXPECT_EQ(handledArgs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(io.err, std::vector<std::string>{"it failed\n"});
}

// The scan adds a command to the chain when it meets its word, so what was selected before the
// error can still be read. In the second parse "--bogus" comes first, and the chain, restarted at
// the root, gains nothing.
TEST_F(Basic, TheSelectionStaysAfterTheParse) {
  EXPECT_TRUE(parse({"sleep", "--bogus"}));
  EXPECT_EQ(program.parser.Selected(), (std::vector<Command*>{&program.parser.Root(), program.sleep}));
  EXPECT_TRUE(parse({"--bogus", "sleep"}));
  EXPECT_EQ(program.parser.Selected(), std::vector<Command*>{&program.parser.Root()});
}

// Short names, grouping and attached values.
struct ShortRecord {
  int64_t Number = 0;
  bool Verbose = false;
  bool Quiet = false;
  std::string Text;
  // é is one character but two bytes in UTF-8, so this record also covers short names that are
  // longer than a byte.
  static Declaration declaration() {
    return Declare<ShortRecord>(Field("Number", &ShortRecord::Number, R"(short:"n" long:"number")"),
                                Field("Verbose", &ShortRecord::Verbose, R"(short:"v")"),
                                Field("Quiet", &ShortRecord::Quiet, R"(short:"q")"),
                                Field("Text", &ShortRecord::Text, R"(short:"é")"));
  }
};

// An option that takes a value uses the rest of its word only when it stands right after the dash:
// "-n5" and "-éx" carry their value, and "-nv" tries "v" as a number. Last in a group it takes the
// next word, as n does in "-vqn 7". In the middle, as in "-vnq", it gets neither and fails. An "="
// after the name is not part of the value, so "-é=" gives an empty text. The byte \xff starts no
// UTF-8 sequence and is reported as a character of its own.
TEST(ShortOptions, GroupAttachAndTakeTheNextWord) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: the parse succeeds
    int64_t number;
    bool verbose, quiet;
    std::string text;
    std::vector<std::string> plain;
  } cases[] = {
      {{"-n5"}, "", 5, false, false, "", {}},
      {{"-n=5"}, "", 5, false, false, "", {}},
      {{"-n", "5"}, "", 5, false, false, "", {}},
      {{"-n", "-5"}, "", -5, false, false, "", {}},
      {{"-n-5"}, "", -5, false, false, "", {}},
      {{"-vqn", "7", "x"}, "", 7, true, true, "", {"x"}},
      {{"-véx"}, "expected argument for flag `-é'", 0, false, false, "", {}},
      {{"-éx", "y"}, "", 0, false, false, "x", {"y"}},
      {{"-é", "-5"}, "expected argument for flag `-é', but got option `-5'", 0, false, false, "", {}},
      {{"-é="}, "", 0, false, false, "", {}},
      {{"-vnq"}, "expected argument for flag `-n, --number'", 0, false, false, "", {}},
      {{"-nv"},
       "invalid argument for flag `-n, --number' (expected int): parsing \"v\": invalid syntax",
       0,
       false,
       false,
       "",
       {}},
      {{"-v=1"}, "bool flag `-v' cannot have an argument", 0, false, false, "", {}},
      {{"-vx"}, "unknown flag `x'", 0, false, false, "", {}},
      {{"-\xff"}, "unknown flag `\xff'", 0, false, false, "", {}},
      {{"-n"}, "expected argument for flag `-n, --number'", 0, false, false, "", {}},
  };
  for (const Case& c : cases) {
    testing::CapturedIo io;
    Parser parser("prog", io.Io());
    ShortRecord record;
    parser.Root().AddCommand("run", "", "", &record).value();
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result<std::vector<std::string>> rest = parser.Parse(args);
    EXPECT_EQ(rest.error().message(), c.error) << c.args.front();
    // The columns after the error count only for rows that succeed; in a failing word such as
    // "-vx", v may have been applied before x was refused.
    if (!rest.ok()) continue;
    EXPECT_EQ(record.Number, c.number) << c.args.front();
    EXPECT_EQ(record.Verbose, c.verbose) << c.args.front();
    EXPECT_EQ(record.Quiet, c.quiet) << c.args.front();
    EXPECT_EQ(record.Text, c.text) << c.args.front();
    EXPECT_EQ(*rest, c.plain) << c.args.front();
  }
}

// Options of a command stay in force below it; the deepest one wins.
struct Outer {
  std::string Name;
  std::string Shared;
  static Declaration declaration() {
    return Declare<Outer>(Field("Name", &Outer::Name, R"(long:"name" short:"n")"),
                          Field("Shared", &Outer::Shared, R"(long:"shared")"));
  }
};
struct Inner {
  std::string Shared;
  static Declaration declaration() { return Declare<Inner>(Field("Shared", &Inner::Shared, R"(long:"shared")")); }
};

// Which option "--shared" means depends on where it stands: before "inner" it is Outer's and gets
// "a", after it Inner's and gets "b". Inner has no "-n", so the lookup goes up to Outer.
TEST(SubCommands, AncestorOptionsStayInForceAndTheDeepestWins) {
  testing::CapturedIo io;
  Parser parser("prog", io.Io());
  Outer outer;
  Inner inner;
  Command* parent = parser.Root().AddCommand("outer", "", "", &outer).value();
  Command* child = parent->AddCommand("inner", "", "", &inner).value();
  Command* handled = nullptr;
  parser.SetCommandHandler([&](Command& selected, const std::vector<std::string>&) {
    handled = &selected;
    return Error();
  });

  ASSERT_FALSE(parser.Parse({"outer", "--shared", "a", "inner", "-n", "x", "--shared=b"}).error());
  EXPECT_EQ(handled, child);
  EXPECT_EQ(outer.Name, "x");
  EXPECT_EQ(outer.Shared, "a");
  EXPECT_EQ(inner.Shared, "b");

  // The chain ends on outer, which has a sub-command, so one more word is needed. With a single
  // command to offer, the message names it instead of listing choices.
  Error err = parser.Parse({"outer", "--shared", "a"}).error();
  EXPECT_TRUE(IsKind(err, ErrorKind::CommandRequired));
  EXPECT_EQ(err.message(), "Please specify the inner command");
  EXPECT_EQ(parser.Parse({"outer", "inr"}).error().message(), "Unknown command `inr', did you mean `inner'?");
}

// A and B can end up without a value. C is required too, but its default supplies one, and "false"
// leaves D optional. B's single choice makes it possible for its variable to be refused.
struct WithRequired {
  std::string A, B, C, D;
  static Declaration declaration() {
    return Declare<WithRequired>(Field("A", &WithRequired::A, R"(long:"alpha" required:"true")"),
                                 Field("B", &WithRequired::B, R"(short:"b" required:"yes" env:"B" choice:"ok")"),
                                 Field("C", &WithRequired::C, R"(long:"charlie" required:"1" default:"c")"),
                                 Field("D", &WithRequired::D, R"(long:"delta" required:"false")"));
  }
};

// A value has to be applied to count: B=bad fails the choice and leaves -b missing, whereas
// "--alpha=" applies an empty text and meets the requirement. Names sort with their dashes, so
// `--alpha' precedes `-b' because "-" comes before "b".
TEST(Required, ListsTheSortedOptionsThatGotNoValue) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, {}, "the required flags `--alpha' and `-b' were not specified"},
      {{{"B", "ok"}}, {}, "the required flag `--alpha' was not specified"},
      {{{"B", "bad"}}, {"--alpha="}, "the required flag `-b' was not specified"},
      {{}, {"-b", "ok", "--alpha", "x"}, ""},
  };
  for (const Case& c : cases) {
    testing::CapturedIo io;
    io.env = c.env;
    Parser parser("prog", io.Io());
    WithRequired record;
    parser.Root().AddCommand("run", "", "", &record).value();
    std::vector<std::string> args = {"run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Error err = parser.Parse(args).error();
    EXPECT_EQ(err.message(), c.message);
    if (!c.message.empty()) {
      EXPECT_TRUE(IsKind(err, ErrorKind::Required));
      EXPECT_EQ(io.err, std::vector<std::string>{c.message + "\n"});
    }
  }
}

// Declared as zulu, xray, yankee, the options come out sorted by their displayed names. "-x,
// --xray" is last because its second character, "x", sorts after the second dash of the others.
// The last two names are joined by "and".
TEST(Required, SeveralMoreThanTwoAreJoinedWithCommasAndOr) {
  struct Three {
    std::string X, Y, Z;
    static Declaration declaration() {
      return Declare<Three>(Field("Z", &Three::Z, R"(long:"zulu" required:"true")"),
                            Field("X", &Three::X, R"(long:"xray" short:"x" required:"true")"),
                            Field("Y", &Three::Y, R"(long:"yankee" required:"true")"));
    }
  };
  testing::CapturedIo io;
  Parser parser("prog", io.Io());
  Three record;
  parser.Root().AddCommand("run", "", "", &record).value();
  EXPECT_EQ(parser.Parse({"run"}).error().message(),
            "the required flags `--yankee', `--zulu' and `-x, --xray' were not specified");
}

// "-h=" is refused for its "=" alone, even with nothing after it. In the second parse "--" itself
// is dropped, and "-h" becomes a plain word instead of asking for help. Without a handler the
// words are returned right after the checks.
TEST(Parser, AParserWithoutCommandsOrHandlerReturnsThePlainWords) {
  testing::CapturedIo io;
  Parser parser("prog", io.Io());
  EXPECT_EQ(parser.Parse({"a", "-h=", "b"}).error().message(), "bool flag `-h, --help' cannot have an argument");
  Result<std::vector<std::string>> rest = parser.Parse({"a", "--", "-h"});
  ASSERT_TRUE(rest.ok()) << rest.error().message();
  EXPECT_EQ(*rest, (std::vector<std::string>{"a", "-h"}));
}

}  // namespace
}  // namespace cliframe::flags
