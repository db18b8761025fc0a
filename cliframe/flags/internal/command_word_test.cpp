/*
 * Checks the exact kind and wording of command-word errors through a table of command sets and
 * typed words. Each case registers its commands on a new parser and calls CommandWordError
 * directly, so no parsing takes part in the result.
 */
#include "cliframe/flags/internal/command_word.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/error.hpp"
#include "cliframe/flags/parser.hpp"
#include "cliframe/flags/testing/captured_io.hpp"

namespace cliframe::flags::internal {
namespace {

struct Empty {};

// The suggestions rest on distance over name length: "vers" is 3 edits from "version", 3 / 7 or
// about 0.43, and is suggested, while "ab" is 2 from "abcd", exactly 0.5, and is not. The extra
// word "x" in the second case must leave the message unchanged.
TEST(CommandWordError, SuggestsTheClosestCommandOrListsThem) {
  struct Case {
    // Mostly given out of alphabetical order, so that the expected lists also prove the sorting.
    std::vector<std::string> commands;  // in registration order
    std::vector<std::string> words;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {{"version", "sleep"}, {"slep"}, ErrorKind::UnknownCommand, "Unknown command `slep', did you mean `sleep'?"},
      {{"version", "sleep"},
       {"vers", "x"},
       ErrorKind::UnknownCommand,
       "Unknown command `vers', did you mean `version'?"},
      // A tie goes to the earlier name in sorted order.
      {{"abd", "abc"}, {"ab"}, ErrorKind::UnknownCommand, "Unknown command `ab', did you mean `abc'?"},
      // Exactly one half is not below one half.
      {{"abcd"}, {"ab"}, ErrorKind::UnknownCommand, "Unknown command `ab'. You should use the abcd command"},
      {{"version", "sleep"},
       {"foo"},
       ErrorKind::UnknownCommand,
       "Unknown command `foo'. Please specify one command of: sleep or version"},
      {{"c", "b", "a"},
       {"zzz"},
       ErrorKind::UnknownCommand,
       "Unknown command `zzz'. Please specify one command of: a, b or c"},
      {{""}, {"x"}, ErrorKind::UnknownCommand, "Unknown command `x'. You should use the  command"},
      {{"version"}, {}, ErrorKind::CommandRequired, "Please specify the version command"},
      {{"version", "sleep"}, {}, ErrorKind::CommandRequired, "Please specify one command of: sleep or version"},
      {{"c", "a", "b"}, {}, ErrorKind::CommandRequired, "Please specify one command of: a, b or c"},
  };
  for (const Case& c : cases) {
    testing::CapturedIo io;
    Parser parser("prog", io.Io());
    // Sized in full before the loop, because AddCommand is given pointers to the elements and
    // growing the vector could move them.
    std::vector<Empty> records(c.commands.size());
    for (size_t i = 0; i < c.commands.size(); ++i) parser.Root().AddCommand(c.commands[i], "", "", &records[i]).value();
    Error err = CommandWordError(parser.Root(), c.words);
    // The expected message is printed on failure to tell which row of the table failed.
    EXPECT_TRUE(IsKind(err, c.kind)) << c.message;
    EXPECT_EQ(err.message(), c.message);
  }
}

}  // namespace
}  // namespace cliframe::flags::internal
