// The mistakes only registration can see, in a program of their own: each
// ends start-up with one line naming the program, the record, the faults and
// their mends, and exit status 2, before any command runs.
#include <gtest/gtest.h>

#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

// Runs the program at MISTAKES_PATH once for each faulty registration and compares its exit status
// and both output streams in full. A table pairs the argument that picks a mistake with the line
// expected for it, and one loop checks all the rows alike. A last run without a mistake serves as
// the control. Since the messages are matched to the letter, a change to their wording, order or
// punctuation has to be made in the table as well.
const std::string kMistakes = MISTAKES_PATH;

TEST(RegistrationMistakes, EndStartUpWithOneLineAndStatus2) {
  // One row: which is passed as the program's first argument, and line is the expected message
  // without its final newline, which the loop adds.
  struct Case {
    std::string which;
    std::string line;
  };
  // Several faults in one record share a line, joined by "; ", so a single run reports them all:
  // the typo row expects two unknown attributes and one unusable type. The sub-command row expects
  // exactly the same text as typo. Adjacent literals are glued together with nothing between them,
  // so the blank at the end of a piece is part of the message.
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
      {"names",
       "mistakes: cannot register command `namesCommand': invalid attributes of field `Dashed' in `namesCommand': "
       "long name `--name' is written with dashes, which the command line adds: write long:\"name\"; invalid "
       "attributes of field `Blank' in `namesCommand': long name `dry run' holds a blank, which no option on the "
       "command line can: write long:\"dry-run\"; invalid attributes of field `Equals' in `namesCommand': long name "
       "`a=b' holds `=', which ends the name on the command line (--name=value): choose a name without it; invalid "
       "attributes of field `ShortBlank' in `namesCommand': short name ` ' is a blank, which no option on the command "
       "line can hold: choose a letter; invalid attributes of field `ShortEquals' in `namesCommand': short name `=' "
       "is `=', which stands between a short name and its value (-n=value): choose a letter; invalid attributes of "
       "field `ShortDash' in `namesCommand': short name `-' is a dash, and `--' ends the options: choose a letter"},
      {"spaced",
       "mistakes: cannot register command `spacedCommand': the command name `db migrate' holds a blank, so no "
       "command line can select it: write it as one word, such as name:\"db-migrate\", in the attributes of "
       "Embed<PlainCommand> in the declaration of `spacedCommand'"},
      {"twice",
       "mistakes: cannot register command `twiceCommand': field `Count' in `twiceCommand' is listed twice (also as "
       "`Steps' in `twiceCommand'), so two entries would write one member: list each field once"},
      {"loud",
       "mistakes: cannot register command `loudCommand': invalid attributes of field `Loud' in `loudCommand': boolean "
       "option `--loud' starts true and has no env: the command line can only turn a boolean on, so nothing could "
       "turn it off; start the field false and name the option for that (such as --quiet), or give it an "
       "env:\"...\" variable, where \"false\" turns it off"},
      {"no-declaration",
       "mistakes: cannot register command `zoneCommand': `zoneCommand' has no declaration of its own and would be "
       "read as `regionBase': add `static Declaration declaration()` to `zoneCommand', listing its bases and fields"},
  };
  for (const Case& c : cases) {
    // The mistake is followed by "good", the same argument that succeeds alone below, so a
    // registration fault must win even when the rest of the command line is fine.
    ProcessResult r = RunProcess(kMistakes, {kMistakes, c.which, "good"});
    EXPECT_EQ(r.exitStatus, 2) << c.which;
    // Equality, not a search: help text or a second line after the message would fail the row.
    EXPECT_EQ(r.err, c.line + "\n") << c.which;
    // Empty output shows that nothing was printed by a command before the program ended.
    EXPECT_EQ(r.out, "") << c.which;
  }
  // The control run: with the mistake left out the same program exits with 0, so the status 2
  // above comes from the mistake and not from "good".
  ProcessResult fine = RunProcess(kMistakes, {kMistakes, "good"});
  EXPECT_EQ(fine.exitStatus, 0) << "without a mistake the program runs: " << fine.err;
}

}  // namespace
}  // namespace cliframe::testing
