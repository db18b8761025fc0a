/*
 * Drives completion mode through Parser::Parse and compares the printed text exactly. The complete
 * helper sets the completion variable in the captured environment, parses the words, catches the
 * exit as an exception and returns what was written. Each test builds one parser and runs a table
 * of word lists through it, so complete has to start every case from a cleared capture.
 */
#include "cliframe/flags/internal/completion.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/captured_io.hpp"

namespace cliframe::flags::internal {
namespace {

using testing::CapturedIo;
using testing::ExitCalled;

// What completion mode prints for words, with the variable set to value;
// checks that it exits with 0 and runs nothing.
std::string complete(Parser& parser, CapturedIo& io, const std::vector<std::string>& words,
                     const std::string& value = "1") {
  // The same io serves all cases of a table, while the checks below count the writes of this call
  // alone.
  io.Clear();
  io.env[std::string(kCompletionVariable)] = value;
  bool ran = false;
  // The handler holds a reference to the local ran, so it is meant for this call only; the next
  // call sets a handler with its own flag.
  parser.SetCommandHandler([&](Command&, const std::vector<std::string>&) {
    ran = true;
    return Error();
  });
  try {
    (void)parser.Parse(words);  // completion mode ends by exiting
    // Reached only when Parse returns normally; the failure is recorded and the remaining checks
    // still run.
    ADD_FAILURE() << "no exit";
  } catch (const ExitCalled& exit) {
    // The exit arrives as an exception, so the test process lives on and the status can be
    // checked.
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(io.err.empty());
  // No write at all is accepted too, because a case without candidates expects empty output.
  EXPECT_LE(io.out.size(), 1u) << "one write";
  return CapturedIo::Joined(io.out);
}

// In the verbose cases the names are padded to the longest one: "sleep" (5) gets two blanks to
// match "version" (7), then the two that precede "# ". A lone candidate, as for "v", is printed
// without its description. An unknown option such as "--bogus" does not stop the completion of a
// later word.
TEST(Completion, CompletesCommandsAndOptionsOfBasic) {
  CapturedIo io;
  testing::BasicProgram program(io.Io());
  struct Case {
    std::vector<std::string> words;
    std::string value;
    std::string out;
  } cases[] = {
      {{}, "1", "sleep\nversion\n"},
      {{""}, "1", "sleep\nversion\n"},
      {{"s"}, "1", "sleep\n"},
      {{"x"}, "1", ""},
      {{"-"}, "1", "--help\n-h\n"},
      {{"--he"}, "1", "--help\n"},
      {{"sleep", "--log-f"}, "1", "--log-fields\n--log-force-format\n--log-format\n"},
      {{"sleep", "--bogus", "--profiler-c"}, "1", "--profiler-cpu\n"},
      {{"version", "--l"}, "1", ""},
      {{"sleep", ""}, "1", ""},
      {{"--", "s"}, "1", ""},
      {{""}, "verbose", "sleep    # sleeps forever\nversion  # print version\n"},
      {{"-"}, "verbose", "--help  # Show this help message\n-h      # Show this help message\n"},
      {{"v"}, "verbose", "version\n"},
  };
  for (const Case& c : cases) {
    // The first case has no words, so back() needs this guard.
    std::string where = c.words.empty() ? "(none)" : c.words.back();
    EXPECT_EQ(complete(program.parser, io, c.words, c.value), c.out) << where << " with " << c.value;
  }
}

// Name takes a value and Verbose does not, which decides whether the word after each of them is
// consumed.
struct Remote {
  std::string Name;
  bool Verbose = false;
  static Declaration declaration() {
    return Declare<Remote>(Field("Name", &Remote::Name, R"(long:"name" short:"n")"),
                           Field("Verbose", &Remote::Verbose, R"(long:"verbose" short:"v")"));
  }
};
// Data for sub-commands that declare no options of their own.
struct Empty {};

// In "-vn add s" the group ends in n, which consumes "add", so "s" still completes among the
// sub-commands of remote. In "-nadd a" the value is attached and nothing more is consumed. After
// "--name=x" the word "add" does select the sub-command, which has none below it, so the answer is
// empty. The "-" case shows that the options of remote stay in force inside add.
TEST(Completion, EarlierOptionsThatTakeAValueConsumeTheNextWord) {
  CapturedIo io;
  Parser parser("prog", io.Io());
  Remote remote;
  Empty add, show;
  Command* entry = parser.Root().AddCommand("remote", "", "", &remote).value();
  entry->AddCommand("add", "adds", "", &add).value();
  entry->AddCommand("show", "", "", &show).value();
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"remote", ""}, "add\nshow\n"},
      {{"remote", "--name", "add", ""}, "add\nshow\n"},
      {{"remote", "-vn", "add", "s"}, "show\n"},
      {{"remote", "-nadd", "a"}, "add\n"},
      {{"remote", "--name=x", "add", ""}, ""},
      {{"remote", "-v", "add", "-"}, "--help\n--name\n--verbose\n-h\n-n\n-v\n"},
      {{"remote", "other", ""}, ""},
  };
  // The failure message reads words[1], so a case needs at least two words.
  for (const Case& c : cases) EXPECT_EQ(complete(parser, io, c.words), c.out) << c.words[1];
}

// After "--log-format" even "-" is read as the start of a value, so no option names are listed.
// Without "sleep" before it the option is not in force: the empty word then completes to the
// commands.
TEST(Completion, TheValueOfAnOptionWithChoicesCompletesToItsChoices) {
  CapturedIo io;
  testing::BasicProgram program(io.Io());
  struct Case {
    std::vector<std::string> words;
    std::string value;
    std::string out;
  } cases[] = {
      {{"sleep", "--log-format", ""}, "1", "json\ntext\n"},
      {{"sleep", "--log-format", "j"}, "1", "json\n"},
      {{"sleep", "--log-level", ""}, "1", "debug\nerror\ninfo\nwarning\n"},
      {{"sleep", "--log-level", "x"}, "1", ""},
      {{"sleep", "--log-format", "-"}, "1", ""},
      {{"sleep", "--log-format", ""}, "verbose", "json\ntext\n"},
      // Attached, the choice is written with the option, as the word reads.
      {{"sleep", "--log-format="}, "1", "--log-format=json\n--log-format=text\n"},
      {{"sleep", "--log-format=t"}, "1", "--log-format=text\n"},
      {{"sleep", "--log-format=x"}, "1", ""},
      {{"sleep", "--duration", "1s", "--log-level=w"}, "1", "--log-level=warning\n"},
      // Once the value is given, completion goes on as before.
      {{"sleep", "--log-format", "json", "--log-le"}, "1", "--log-level\n"},
      {{"sleep", "--log-format=json", ""}, "1", ""},
      // Options without choices, or not in force, answer as before.
      {{"sleep", "--log-fields", "--dur"}, "1", "--duration\n"},
      {{"sleep", "--log-fields="}, "1", ""},
      {{"--log-format", ""}, "1", "sleep\nversion\n"},
      {{"--log-format="}, "1", ""},
  };
  for (const Case& c : cases) {
    // The message names the last two words, so a case needs at least two.
    EXPECT_EQ(complete(program.parser, io, c.words, c.value), c.out)
        << c.words[c.words.size() - 2] << " " << c.words.back() << " with " << c.value;
  }
}

// The choices are declared as text, then json, so the expected "json" before "text" shows that
// candidates are sorted.
struct Formatted {
  std::string Format;
  bool Verbose = false;
  static Declaration declaration() {
    return Declare<Formatted>(
        Field("Format", &Formatted::Format, R"(long:"format" short:"f" choice:"text" choice:"json")"),
        Field("Verbose", &Formatted::Verbose, R"(long:"verbose" short:"v")"));
  }
};

// In "-vf t" the last option of the group takes the next word, so its choices are offered. A bare
// "-f" is still an option name and completes to itself.
TEST(Completion, ShortOptionsWithChoicesCompleteTheirValues) {
  CapturedIo io;
  Parser parser("prog", io.Io());
  Formatted formatted;
  parser.Root().AddCommand("show", "", "", &formatted).value();
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"show", "-f", ""}, "json\ntext\n"},
      {{"show", "-vf", "t"}, "text\n"},
      {{"show", "-fj"}, "-fjson\n"},
      {{"show", "-f="}, "-f=json\n-f=text\n"},
      {{"show", "-f"}, "-f\n"},
      {{"show", "-vfj"}, ""},
      {{"show", "-v", ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(parser, io, c.words), c.out) << c.words[1] << " " << c.words.back();
}

}  // namespace
}  // namespace cliframe::flags::internal
