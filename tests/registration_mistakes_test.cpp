// The mistakes only registration can see, in a program of their own: each
// ends start-up with one line naming the program, the record, the faults and
// their mends, and exit status 2, before any command runs.
#include <gtest/gtest.h>

#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

const std::string kMistakes = MISTAKES_PATH;

TEST(RegistrationMistakes, EndStartUpWithOneLineAndStatus2) {
  // One run of the program: `which` is passed as its first argument and also labels a failed
  // check; `line` is the whole expected standard error without its final newline.
  struct Case {
    std::string which;
    std::string line;
  };
  // Faults of one record are joined by "; " on a single line, so "typo" expects all three of its
  // faults from one run, not just the first. "sub-command" expects the very same text as "typo".
  const Case cases[] = {
      {"typo",
       "mistakes: cannot register command `typoCommand': unknown attribute `lnog' of field `Name' in `typoCommand', "
       "did you mean `long'?; unknown attribute `descripton' of field `Name' in `typoCommand', did you mean "
       "`description'?; invalid attributes of field `Ratio' in `typoCommand': an option cannot be of type `double'"},
      {"sub-command",
       "mistakes: cannot register command `typoCommand': unknown attribute `lnog' of field `Name' in `typoCommand', "
       "did you mean `long'?; unknown attribute `descripton' of field `Name' in `typoCommand', did you mean "
       "`description'?; invalid attributes of field `Ratio' in `typoCommand': an option cannot be of type `double'"},
      {"defaults",
       "mistakes: cannot register command `defaultsCommand': invalid attributes of field `Format' in "
       "`defaultsCommand': default `xml' is not one of the choices text or json; invalid attributes of field `Count' "
       "in `defaultsCommand': default `ten' does not convert to `long': parsing \"ten\": invalid syntax"},
      {"unnamed",
       "mistakes: cannot register command `unnamedCommand': the command has no name: add name:\"...\" to the "
       "attributes of Embed<PlainCommand> in the declaration of `unnamedCommand'"},
      {"no-declaration",
       "mistakes: cannot register command `zoneCommand': `zoneCommand' has no declaration of its own and would be "
       "read as `regionBase': add `static Declaration declaration()` to `zoneCommand', listing its bases and fields"},
  };
  for (const Case& c : cases) {
    // The word "good" alone exits with 0 in the last run below, so status 2 here comes from the
    // mistake and not from a missing command.
    ProcessResult r = RunProcess(kMistakes, {kMistakes, c.which, "good"});
    EXPECT_EQ(r.exitStatus, 2) << c.which;
    // Compares the whole stream, so a second line or a help text after the message would fail the
    // case.
    EXPECT_EQ(r.err, c.line + "\n") << c.which;
    EXPECT_EQ(r.out, "") << c.which;
  }
  // The control run: without it, a program that failed on every start could not be told from one
  // that rejects only mistakes.
  ProcessResult fine = RunProcess(kMistakes, {kMistakes, "good"});
  EXPECT_EQ(fine.exitStatus, 0) << "without a mistake the program runs: " << fine.err;
}

}  // namespace
}  // namespace cliframe::testing
