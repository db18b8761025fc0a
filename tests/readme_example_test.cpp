// The README's example program: the README shows exactly its source, and it
// runs as the README says.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

// Holds the README to the example programs in two ways: a quoted source must equal the file byte
// for byte, and a quoted run must match what the program prints. readmeBlock cuts a fenced block
// out of the README by the marker in front of it; the source test compares that block with
// readFile, while expectRunsAsShown replays it command by command through RunProcess. The other
// tests choose their own arguments and look for fragments of the output, since log lines also
// carry fields that vary.
const std::string kExample = EXAMPLE_PATH;

std::string readFile(const std::string& path) {
  // Binary mode keeps line endings as they are, so the comparison sees the exact bytes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of the README's block that follows marker, up to its closing
// fence; empty when the README lost it.
std::string readmeBlock(const std::string& marker) {
  std::string readme = readFile(README_PATH);
  size_t start = readme.find(marker);
  if (start == std::string::npos) return "";
  // Searching for the line end after the opening fence skips a language tag: from "```cpp\nint
  // x;\n```\n" the block is "int x;\n", with its last newline kept to match a source file that
  // ends in one.
  start = readme.find('\n', readme.find("```", start)) + 1;
  size_t end = readme.find("```\n", start);
  return end == std::string::npos ? "" : readme.substr(start, end - start);
}

TEST(ReadmeExample, TheReadmeShowsTheSourcesAsTheyAre) {
  EXPECT_EQ(readmeBlock("<!-- the source of tests/readme_example.cpp -->"), readFile(EXAMPLE_SOURCE));
  EXPECT_EQ(readmeBlock("<!-- the source of tests/readme_nested_example.cpp -->"), readFile(NESTED_EXAMPLE_SOURCE));
  EXPECT_EQ(readmeBlock("<!-- the source of tests/readme_strict_example.cpp -->"), readFile(STRICT_EXAMPLE_SOURCE));
  EXPECT_EQ(readmeBlock("<!-- the source of tests/readme_logging_example.cpp -->"), readFile(LOGGING_EXAMPLE_SOURCE));
}

TEST(ReadmeExample, PingsAsOftenAsAskedAndStopsOnTheFirstSignal) {
  // The target comes from PING_TARGET because no --target is given. ExecuteContext returns at n ==
  // Count before it pauses, so two pings cost one 10ms pause.
  ProcessResult counted = RunProcess(kExample, {kExample, "ping", "--count", "2", "--interval", "10ms"},
                                     {{"LOG_FORMAT", "json"}, {"PING_TARGET", "example.org"}});
  EXPECT_EQ(counted.exitStatus, 0);
  EXPECT_NE(counted.err.find(R"("level":"info","msg":"ping 1","target":"example.org",)"), std::string::npos)
      << counted.err;
  EXPECT_NE(counted.err.find(R"("msg":"ping 2")"), std::string::npos) << counted.err;
  EXPECT_EQ(counted.err.find(R"("msg":"ping 3")"), std::string::npos) << counted.err;

  // Count stays at its default 0, which n, starting at 1, never equals, and the pause lasts an
  // hour, so only the signal can end this run in time. The debug level is needed for the closing
  // "stopped by a signal" line, which is written with Debugf.
  ChildProcess child(kExample, {kExample, "ping", "--interval", "1h", "--log-level=debug"}, {{"LOG_FORMAT", "json"}});
  // The first ping is logged from inside ExecuteContext, so the signal reaches a command that is
  // already running rather than one still starting up.
  ASSERT_TRUE(child.WaitForError(R"("msg":"ping 1")", 10000));
  child.Signal(SIGINT);
  ASSERT_TRUE(child.WaitForClose(5000)) << "the pause did not end with the context";
  ProcessResult r = child.Wait();
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.err.find(R"("msg":"signal SIGINT received, stopping...")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"("msg":"stopped by a signal")"), std::string::npos) << r.err;

  ProcessResult refused = RunProcess(kExample, {kExample, "ping", "extra"});
  // Compared whole: an error returned by the command itself is printed without the help after it.
  EXPECT_EQ(refused.err, "ping takes no arguments\n");
  EXPECT_EQ(refused.exitStatus, 1);
}

// A README run, command by command: "$ [NAME=value...] program args..."
// and what it prints; a run that fails shows the first line of its
// standard error, which the help follows (its usage line starts with
// usage).
void expectRunsAsShown(const std::string& program, const std::string& marker, const std::string& usage,
                       size_t runsAtLeast) {
  std::istringstream block(readmeBlock(marker));
  std::vector<std::pair<std::string, std::string>> runs;  // the command line, what it printed
  for (std::string line; std::getline(block, line);) {
    // Text before the first "$ " line is dropped. getline strips the newline, so it is put back to
    // match the program's real output.
    if (line.rfind("$ ", 0) == 0) runs.emplace_back(line.substr(2), "");
    else if (!runs.empty()) runs.back().second += line + "\n";
  }
  // Without a minimum, an empty block would leave the loop below nothing to check and the test
  // would pass.
  ASSERT_GE(runs.size(), runsAtLeast) << "the README lost the run of " << marker;
  for (const auto& [commandLine, shown] : runs) {
    std::istringstream words(commandLine);
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      size_t equals = word.find('=');
      // Assignments count only before the program name: "A=1 tasks --format=csv" gives env {A: 1}
      // and args {program, --format=csv}. The first other word is replaced by the program's path.
      // Words split at blanks with no quoting, so a shown command cannot hold an argument with a
      // blank in it.
      if (args.empty() && equals != std::string::npos) env[word.substr(0, equals)] = word.substr(equals + 1);
      else args.push_back(args.empty() ? program : word);
    }
    ProcessResult r = RunProcess(program, args, env);
    if (r.exitStatus == 0) {
      EXPECT_EQ(r.out, shown) << commandLine;
      EXPECT_EQ(r.err, "") << commandLine;
    } else {
      EXPECT_EQ(r.exitStatus, 1) << commandLine;
      // Cuts after the first newline; with no newline at all, npos + 1 wraps to 0 and the text
      // compared is empty.
      EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), shown) << commandLine;
      EXPECT_NE(r.err.find("\nUsage:\n  " + usage), std::string::npos) << "the help follows: " << r.err;
    }
  }
}

TEST(ReadmeExample, TheNestedExampleRunsAsTheReadmeShows) {
  expectRunsAsShown(NESTED_EXAMPLE_PATH, "<!-- a run of tests/readme_nested_example.cpp -->", "tasks [OPTIONS] task", 7);
}

TEST(ReadmeExample, TheStrictExampleRunsAsTheReadmeShows) {
  expectRunsAsShown(STRICT_EXAMPLE_PATH, "<!-- a run of tests/readme_strict_example.cpp -->",
                    "dbtool [OPTIONS] migrate", 4);
}

// Its lines, timestamps aside, are those the README shows.
TEST(ReadmeExample, TheLoggingExampleWritesWhatTheReadmeShows) {
  const std::string kLogs = LOGGING_EXAMPLE_PATH;
  std::string shown = readmeBlock("<!-- a run of tests/readme_logging_example.cpp -->");
  ASSERT_EQ(shown.rfind("$ logs\n", 0), 0u) << shown;
  // Drops the command line, leaving only the output to compare.
  shown.erase(0, shown.find('\n') + 1);
  ProcessResult r = RunProcess(kLogs, {kLogs}, {{"LOG_FORMAT", "text"}});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "");
  auto withoutTimes = [](std::string text) {
    // Both sides get the same empty time, and the match stops at the closing quote, so the rest of
    // each line is still compared.
    return std::regex_replace(text, std::regex(R"re(time="[^"]*")re"), R"(time="")");
  };
  EXPECT_EQ(withoutTimes(r.err), withoutTimes(shown));
}

TEST(ReadmeExample, TheNestedExampleLogsThroughItsLogOptions) {
  const std::string kTasks = NESTED_EXAMPLE_PATH;
  // The title is escaped twice: %q turns a "b" into "a \"b\"", and the JSON writer then escapes
  // those quotes and backslashes again. Without -v the command logs nothing.
  ProcessResult r = RunProcess(kTasks, {kTasks, "task", "add", "-t", "a \"b\"", "-v", "--log-format=json"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.err.find(R"("level":"info","msg":"adding \"a \\\"b\\\"\", estimated 30m0s")"), std::string::npos)
      << r.err;
  // The group's options are in the help of both commands, under its title.
  for (const char* command : {"add", "list"}) {
    ProcessResult help = RunProcess(kTasks, {kTasks, "task", command, "--help"});
    EXPECT_NE(help.out.find("\n    Output Options:\n          --format=[plain|csv]"), std::string::npos) << help.out;
  }
}

}  // namespace
}  // namespace cliframe::testing
