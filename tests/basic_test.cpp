// End-to-end: runs the built `basic` and compares its output and status
// with the exact bytes users see.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

// The same path serves as the file to start and as argv[0], which the child gets as its program
// name.
const std::string kBasic = BASIC_PATH;

// Requested help is expected as this text plus one more newline on standard output. After a
// command-line error it follows the message on standard error without that extra newline, so the
// constant must end in exactly one.
const std::string kRootHelp =
    "Usage:\n"
    "  basic [OPTIONS] <sleep | version>\n"
    "\n"
    "my basic command\n"
    "\n"
    "Help Options:\n"
    "  -h, --help  Show this help message\n"
    "\n"
    "Available commands:\n"
    "  sleep    sleeps forever\n"
    "  version  print version\n";

// The gap after --help is six blanks here and two in the root help, so the two texts cannot share
// that line.
const std::string kVersionHelp =
    "Usage:\n"
    "  basic [OPTIONS] version\n"
    "\n"
    "print version and exit\n"
    "\n"
    "Help Options:\n"
    "  -h, --help      Show this help message\n";

// Descriptions start after 49 characters: 10 blanks, the 38 characters of --log-level with its
// choices, and one blank. That flag is the widest, so a change to its choices means realigning the
// whole text, wrapped lines included.
const std::string kSleepHelp =
    "Usage:\n"
    "  basic [OPTIONS] sleep [sleep-OPTIONS]\n"
    "\n"
    "sleeps indefinitely until it receives SIGTERM or SIGINT\n"
    "\n"
    "Help Options:\n"
    "  -h, --help                                     Show this help message\n"
    "\n"
    "[sleep command options]\n"
    "          --duration=                            sleep intervals (default: 1s)\n"
    "\n"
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
    "                                                 [$LOG_FORCE_FORMAT]\n"
    "\n"
    "    Profiler Options:\n"
    "          --profiler-http                        start HTTP profiler endpoint\n"
    "                                                 [$PROFILER_HTTP]\n"
    "          --profiler-block-rate=                 SetBlockProfileRate parameter\n"
    "                                                 (default: 0)\n"
    "                                                 [$PROFILER_BLOCK_RATE]\n"
    "          --profiler-mutex-rate=                 SetMutexProfileFraction\n"
    "                                                 parameter (default: 0)\n"
    "                                                 [$PROFILER_MUTEX_FRACTION]\n"
    "          --profiler-endpoint=                   address to bind HTTP pprof\n"
    "                                                 endpoint to (default:\n"
    "                                                 0.0.0.0:6061)\n"
    "                                                 [$PROFILER_ENDPOINT]\n"
    "          --profiler-cpu=                        file where to write the whole\n"
    "                                                 execution CPU profile\n"
    "                                                 [$PROFILER_CPU]\n";

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  // A child ended by a signal reports -1, which no row expects, so a crash fails the comparison as
  // well.
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be shown as raw bytes instead of, say, "basic version extra
// words".
void PrintTo(const Case& c, std::ostream* os) {
  *os << "basic";
  for (const std::string& arg : c.args) *os << ' ' << arg;
}

class Basic : public ::testing::TestWithParam<Case> {};

TEST_P(Basic, WritesExactlyThis) {
  const Case& c = GetParam();
  std::vector<std::string> argv = {kBasic};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // The child sees PATH and nothing else, so a LOG_LEVEL or PROFILER_HTTP set for the test runner
  // cannot change the result.
  ProcessResult r = RunProcess(kBasic, argv, {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.exitStatus, c.status);
}

// Several rows pin the order of parsing. "-hx" prints help because h comes first, while "-xh"
// fails on x; "sleep -h --duration x" prints help although the duration is bad. The help shown
// after an error belongs to the command reached so far: "--bogus" alone brings the root help,
// "version --bogus" that of version.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Basic,
    ::testing::Values(
        Case{{"version"}, "basic version  build \n", "", 0},
        Case{{"version", "extra", "words"}, "basic version  build \n", "", 0},
        Case{{}, "", "Please specify one command of: sleep or version\n" + kRootHelp, 1},
        Case{{"--help"}, kRootHelp + "\n", "", 0},
        Case{{"-h"}, kRootHelp + "\n", "", 0},
        Case{{"-hx"}, kRootHelp + "\n", "", 0},
        Case{{"version", "--help"}, kVersionHelp + "\n", "", 0},
        Case{{"version", "-h"}, kVersionHelp + "\n", "", 0},
        Case{{"sleep", "--help"}, kSleepHelp + "\n", "", 0},
        Case{{"sleep", "-h", "--duration", "x"}, kSleepHelp + "\n", "", 0},
        Case{{"sleep", "--bogus"}, "", "unknown flag `bogus'\n" + kSleepHelp, 1},
        Case{{"sleep", "--duration", "x"}, "",
             "invalid argument for flag `--duration' (expected duration): invalid duration \"x\"\n" + kSleepHelp, 1},
        Case{{"sleep", "--duration"}, "", "expected argument for flag `--duration'\n" + kSleepHelp, 1},
        Case{{"sleep", "--duration", "--log-level"}, "",
             "expected argument for flag `--duration', but got option `--log-level'\n" + kSleepHelp, 1},
        Case{{"sleep", "--log-format", "--"}, "",
             "expected argument for flag `--log-format', but got double dash `--'\n" + kSleepHelp, 1},
        // A failed Init is no command-line error: its text alone, no help.
        Case{{"sleep", "--profiler-http", "--profiler-endpoint", "127.0.0.1:99999"}, "",
             "listen tcp 127.0.0.1:99999: invalid port 99999\n", 1},
        Case{{"sleep", "--log-level=verbose"}, "",
             "Invalid value `verbose' for option `--log-level'. Allowed values are: info, debug, warning or error\n" +
                 kSleepHelp,
             1},
        Case{{"--help=x"}, "", "bool flag `-h, --help' cannot have an argument\n" + kRootHelp, 1},
        Case{{"-xh"}, "", "unknown flag `x'\n" + kRootHelp, 1},
        Case{{"--bogus"}, "", "unknown flag `bogus'\n" + kRootHelp, 1},
        Case{{"version", "--bogus"}, "", "unknown flag `bogus'\n" + kVersionHelp, 1},
        Case{{"version", "--log-level", "debug"}, "", "unknown flag `log-level'\n" + kVersionHelp, 1},
        Case{{"verison"}, "", "Unknown command `verison', did you mean `version'?\n" + kRootHelp, 1},
        Case{{"foo"}, "", "Unknown command `foo'. Please specify one command of: sleep or version\n" + kRootHelp, 1},
        Case{{"--", "version"}, "", "Unknown command `version', did you mean `version'?\n" + kRootHelp, 1}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // The arguments, letters and digits only: "version_extra_words", "dash_dash_version".
      std::string name = std::to_string(info.index);
      // Test names may hold only letters, digits and underscores and must be unique, hence the
      // leading index and the replacements: a dash becomes d, other characters x. Row 6,
      // {"version", "--help"}, is named "6_version_ddhelp", and row 2, without arguments, just
      // "2". The cast matters because isalnum is undefined for negative char values.
      for (const std::string& arg : info.param.args) {
        name += '_';
        for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : (c == '-' ? 'd' : 'x');
      }
      return name;
    });

// The last word is the one being completed, the words before it give the context: after "version",
// "--h" yields only "--help". No match is still a success, with empty output and status 0. With
// "verbose" the candidates are padded to a common width, so "-h" gets six blanks where "--help"
// gets two.
TEST(BasicCompletion, PrintsCandidatesAndRunsNothing) {
  struct Completion {
    std::vector<std::string> words;
    std::string value;
    std::string out;
  } cases[] = {
      {{""}, "1", "sleep\nversion\n"},
      {{"ver"}, "1", "version\n"},
      {{"x"}, "1", ""},
      {{"-"}, "1", "--help\n-h\n"},
      {{"-"}, "verbose", "--help  # Show this help message\n-h      # Show this help message\n"},
      {{"version", "--h"}, "1", "--help\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kBasic};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    ProcessResult r = RunProcess(kBasic, argv, {{"CLIFRAME_COMPLETION", c.value}});
    // back() needs at least one word in each row; to complete from nothing, a row passes one empty
    // word, not an empty list.
    EXPECT_EQ(r.out, c.out) << c.words.back();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
}

TEST(BasicCompletion, AnEmptyVariableMeansAnOrdinaryRun) {
  ProcessResult r = RunProcess(kBasic, {kBasic, "version"}, {{"CLIFRAME_COMPLETION", ""}});
  // No row of the completion table expects this line, so the output alone tells an ordinary run
  // from a completion.
  EXPECT_EQ(r.out, "basic version  build \n");
  EXPECT_EQ(r.exitStatus, 0);
}

// The profiling libraries are loaded when a profile, a trace or a lookup is
// asked for, never at start-up: the dynamic loader, asked to say what it
// loads, names none of them for a plain run (but libdw and libelf in the
// AddressSanitizer builds, which load them at start).
TEST(BasicStartUp, LoadsNoProfilingLibrary) {
  // LD_DEBUG=libs makes the glibc loader report its library searches on standard error, so that
  // stream is searched here rather than compared.
  ProcessResult r = RunProcess(kBasic, {kBasic, "version"}, {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(r.out, "basic version  build \n");
  EXPECT_EQ(r.exitStatus, 0);
  // Guards the checks below: with an empty trace, each search for an unwanted library would find
  // nothing and the test would pass without proving anything.
  ASSERT_NE(r.err.find("libc.so.6"), std::string::npos) << "the loader said nothing:\n" << r.err;
  // Names are given without suffix or version, so that a match does not depend on the exact file
  // name.
  std::vector<std::string> unwanted = {"libprofiler"};
#ifndef BASIC_LOADS_LIBDW_AT_START
  unwanted.insert(unwanted.end(), {"libdw", "libelf"});
#endif
#ifndef BASIC_LINKS_TCMALLOC
  // A build that links tcmalloc has it loaded at start, so its name in the trace is expected
  // there.
  unwanted.push_back("libtcmalloc");
#endif
  for (const std::string& library : unwanted) {
    // The search covers the whole trace, so even an attempt to locate the library counts, not just
    // a completed load.
    EXPECT_EQ(r.err.find(library), std::string::npos) << library << " loaded:\n" << r.err;
  }
}

}  // namespace
}  // namespace cliframe::testing
