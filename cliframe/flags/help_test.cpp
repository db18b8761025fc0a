/*
 * Compares whole help pages, spaces included, with expected text, so that a change in column,
 * wrapping or heading rules shows up at once. The BasicHelp tests run a sample program through its
 * parser with captured output and check what is printed as well as what Help() returns. The last
 * test builds its own command tree for cases the sample lacks: many sub-commands, and a command
 * with options in the middle of the chain. Help() describes the most recent parse, so each check
 * of it must follow the Parse call it is about.
 */
#include "cliframe/flags/help.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/captured_io.hpp"

namespace cliframe::flags {
namespace {

// Two sub-commands are few enough to be named in the usage line. Their descriptions line up two
// spaces after the longer name, "version".
const char kRootHelp[] = R"(Usage:
  basic [OPTIONS] <sleep | version>

my basic command

Help Options:
  -h, --help  Show this help message

Available commands:
  sleep    sleeps forever
  version  print version
)";

// The description column is 18 here, against 14 on the root page. The version command's own help
// option is not printed, but it is still measured with the 4 extra columns of a sub-command: 2 + 2
// + (4 + 4) + 4 + 2.
const char kVersionHelp[] = R"(Usage:
  basic [OPTIONS] version

print version and exit

Help Options:
  -h, --help      Show this help message
)";

// The widest option is --log-level: 9 characters of name, 26 of choices and 4 of deeper indent
// make 39, so descriptions start at 2 + 2 + 39 + 4 + 2 = 49 and have 31 columns. A line breaks at
// a space within those 31: "log format, defaults to text on" would fill them exactly, leaving its
// space outside, so "on" moves down. A remainder of exactly 31, such as "specified in json
// [$LOG_FIELDS]", stays whole.
const char kSleepHelp[] = R"(Usage:
  basic [OPTIONS] sleep [sleep-OPTIONS]

sleeps indefinitely until it receives SIGTERM or SIGINT

Help Options:
  -h, --help                                     Show this help message

[sleep command options]
          --duration=                            sleep intervals (default: 1s)

    Log Options:
          --log-level=[info|debug|warning|error] Logging level (default: info)
                                                 [$LOG_LEVEL]
          --log-format=[text|json]               log format, defaults to text
                                                 on a terminal and json
                                                 otherwise [$LOG_FORMAT]
          --log-fields=                          default fields for the logger,
                                                 specified in json [$LOG_FIELDS]
          --log-force-format                     ignore if it is running on a
                                                 terminal or not
                                                 [$LOG_FORCE_FORMAT]

    Profiler Options:
          --profiler-http                        start HTTP profiler endpoint
                                                 [$PROFILER_HTTP]
          --profiler-block-rate=                 SetBlockProfileRate parameter
                                                 (default: 0)
                                                 [$PROFILER_BLOCK_RATE]
          --profiler-mutex-rate=                 SetMutexProfileFraction
                                                 parameter (default: 0)
                                                 [$PROFILER_MUTEX_FRACTION]
          --profiler-endpoint=                   address to bind HTTP pprof
                                                 endpoint to (default:
                                                 0.0.0.0:6061)
                                                 [$PROFILER_ENDPOINT]
          --profiler-cpu=                        file where to write the whole
                                                 execution CPU profile
                                                 [$PROFILER_CPU]
)";

// At 120 columns the descriptions are 71 wide: only the three that are
// longer than that wrap, each at its last space within 71 characters.
const char kSleepHelpAt120[] = R"(Usage:
  basic [OPTIONS] sleep [sleep-OPTIONS]

sleeps indefinitely until it receives SIGTERM or SIGINT

Help Options:
  -h, --help                                     Show this help message

[sleep command options]
          --duration=                            sleep intervals (default: 1s)

    Log Options:
          --log-level=[info|debug|warning|error] Logging level (default: info) [$LOG_LEVEL]
          --log-format=[text|json]               log format, defaults to text on a terminal and json otherwise
                                                 [$LOG_FORMAT]
          --log-fields=                          default fields for the logger, specified in json [$LOG_FIELDS]
          --log-force-format                     ignore if it is running on a terminal or not [$LOG_FORCE_FORMAT]

    Profiler Options:
          --profiler-http                        start HTTP profiler endpoint [$PROFILER_HTTP]
          --profiler-block-rate=                 SetBlockProfileRate parameter (default: 0) [$PROFILER_BLOCK_RATE]
          --profiler-mutex-rate=                 SetMutexProfileFraction parameter (default: 0)
                                                 [$PROFILER_MUTEX_FRACTION]
          --profiler-endpoint=                   address to bind HTTP pprof endpoint to (default: 0.0.0.0:6061)
                                                 [$PROFILER_ENDPOINT]
          --profiler-cpu=                        file where to write the whole execution CPU profile [$PROFILER_CPU]
)";

// Runs the sample program against captured output, with a new program and capture for each test.
class BasicHelp : public ::testing::Test {
 protected:
  // The help printed for args: the message of the help error, on standard
  // output, followed by one more newline.
  std::string helpFor(const std::vector<std::string>& args) {
    // Drops the output of earlier calls, so that one test can ask for several pages and still
    // expect a single write each time.
    io.Clear();
    Error err = program.parser.Parse(args).error();
    EXPECT_TRUE(IsKind(err, ErrorKind::Help)) << err.message();
    EXPECT_TRUE(io.err.empty());
    EXPECT_EQ(io.out.size(), 1u) << "one write";
    // The expectation above does not stop the function, so this keeps front() from being called on
    // an empty list.
    if (io.out.size() != 1) return {};
    std::string printed = io.out.front();
    EXPECT_EQ(printed, err.message() + "\n");
    return printed;
  }

  // Must be declared before program, which is constructed from io.Io().
  testing::CapturedIo io;
  testing::BasicProgram program{io.Io()};
};

// Both spellings of the help option must give the same page. The "\n" added to each expected text
// is the extra newline written when the page is printed.
TEST_F(BasicHelp, MatchesTheWorkedExamplesAt80Columns) {
  EXPECT_EQ(helpFor({"--help"}), std::string(kRootHelp) + "\n");
  EXPECT_EQ(helpFor({"-h"}), std::string(kRootHelp) + "\n");
  EXPECT_EQ(helpFor({"version", "--help"}), std::string(kVersionHelp) + "\n");
  EXPECT_EQ(helpFor({"sleep", "--help"}), std::string(kSleepHelp) + "\n");
  EXPECT_EQ(helpFor({"sleep", "-h"}), std::string(kSleepHelp) + "\n");
  // Help() returns the page without that extra newline, for the sleep command selected by the
  // parse just before.
  EXPECT_EQ(program.parser.Help(), kSleepHelp);
}

TEST_F(BasicHelp, ZeroWidthMeans80AndWiderTerminalsWrapLater) {
  io.width = 80;
  EXPECT_EQ(helpFor({"sleep", "--help"}), std::string(kSleepHelp) + "\n");
  // The column stays at 49, so the descriptions grow from 31 to 71 columns.
  io.width = 120;
  EXPECT_EQ(helpFor({"sleep", "--help"}), std::string(kSleepHelpAt120) + "\n");
}

TEST_F(BasicHelp, DescribesTheCommandsSelectedWhenTheParseFailed) {
  // The parses fail; what they selected is what matters here.
  (void)program.parser.Parse({"sleep", "--bogus"});
  // The word sleep came before the bad option, so it was already selected when the parse failed.
  EXPECT_EQ(program.parser.Help(), kSleepHelp);
  (void)program.parser.Parse({"--bogus", "sleep"});
  // Here the bad option comes first, so the parse stops before it reaches sleep and only the root
  // is described.
  EXPECT_EQ(program.parser.Help(), kRootHelp);
}

// The fields are set before the parse, which is when the default texts are computed.
TEST_F(BasicHelp, ShowsTheFieldValueAsDefaultWhenNoneIsDeclared) {
  program.sleepRecord.LogFields = R"({"app":"basic"})";
  program.sleepRecord.LogFormat = "a\tb";
  std::string help = helpFor({"sleep", "--help"});
  // The default starts on the "specified in json" line and its value moves to the next: 27
  // characters are used up to "(default:", and the 15 of the value do not fit in 31.
  EXPECT_NE(help.find(R"(default fields for the logger,
                                                 specified in json (default:
                                                 {"app":"basic"}) [$LOG_FIELDS])"),
            std::string::npos)
      << help;
  // The raw string holds a backslash and a t, not a tab: the tab in the field value must come out
  // escaped and in quotes.
  EXPECT_NE(help.find(R"(otherwise (default: "a\tb"))"), std::string::npos) << "non-printable values are quoted";
}

// A command with options of its own between the root and four sub-commands.
struct RemoteRecord {
  std::string Name;
  Duration Timeout{};
  // Has neither a description nor a set value, so its line must end right after "--retries=".
  int32_t Retries = 0;
  static Declaration declaration() {
    return Declare<RemoteRecord>(
        Field("Name", &RemoteRecord::Name, R"(long:"name" short:"n" description:"remote name")"),
        Field("Timeout", &RemoteRecord::Timeout, R"(long:"timeout" description:"give up after")"),
        Field("Retries", &RemoteRecord::Retries, R"(long:"retries")"));
  }
};
// A record for commands that bring no options, and so no section, to the page.
struct Empty {};

// The widest name is timeout or retries, 7 characters plus 4 of indent, so the description column
// is 2 + 2 + 11 + 4 + 2 = 21 on both pages.
TEST(Help, NamesManySubCommandsAsCommandAndTitlesTheMainGroupsOfEarlierCommands) {
  testing::CapturedIo io;
  Parser parser("prog", io.Io());
  RemoteRecord remote;
  // Ninety seconds is shown as the default "1m30s".
  remote.Timeout = std::chrono::seconds(90);
  Empty add, remove, rename, show, deep;
  Command* entry = parser.Root().AddCommand("remote", "Remote Options", "", &remote).value();
  // Four is one more than the usage line names, so it says "<command>". They are added out of
  // order to show that the list is sorted.
  std::pair<const char*, Empty*> subs[] = {{"show", &show}, {"add", &add}, {"rename", &rename}, {"remove", &remove}};
  for (auto [name, record] : subs) entry->AddCommand(name, "", "", record).value();
  // Commands() keeps the order of registration, so front() is show, not add, the first by name.
  Command* leaf = entry->Commands().front()->AddCommand("deep", "", "", &deep).value();
  ASSERT_NE(leaf, nullptr);

  (void)parser.Parse({"remote", "--help"});  // the help request selects; Help() is checked
  // As the current command, remote lists its options directly under the heading, without the title
  // "Remote Options".
  EXPECT_EQ(parser.Help(), R"(Usage:
  prog [OPTIONS] remote [remote-OPTIONS] <command>

Help Options:
  -h, --help         Show this help message

[remote command options]
      -n, --name=    remote name
          --timeout= give up after (default: 1m30s)
          --retries=

Available commands:
  add
  remove
  rename
  show
)");

  (void)parser.Parse({"remote", "show", "deep", "-h"});
  // Now remote is an earlier command, so its short description becomes the title of its options.
  // Neither show nor deep has options, so they add only their words to the usage line.
  EXPECT_EQ(parser.Help(), R"(Usage:
  prog [OPTIONS] remote [remote-OPTIONS] show deep

Help Options:
  -h, --help         Show this help message

[remote command options]

    Remote Options:
      -n, --name=    remote name
          --timeout= give up after (default: 1m30s)
          --retries=
)");
}

}  // namespace
}  // namespace cliframe::flags
