/*
 * Checks line breaking through one table of texts, widths and results, with ">>" as the indent so
 * that continuation lines stand out.
 */
#include "cliframe/flags/internal/wrap.hpp"

#include <gtest/gtest.h>

namespace cliframe::flags::internal {
namespace {

// At width 10 a word without spaces is cut after 9 characters to leave room for the hyphen, and
// the indent comes on top of the width. Widths 3 and -5 give the same pieces as 10. The \xC3\xA9
// rows hold two-byte characters, so they fail if width is counted in bytes.
TEST(Wrap, BreaksAtTheLastSpaceWithinTheWidthOrHyphenates) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"short", 31, "short"},
      {"0123456789", 10, "0123456789"},
      // The space right after the first 10 characters is not within them.
      {"aaaa bbbbb c", 10, "aaaa\n>>bbbbb c"},
      {"log format, defaults to text on a terminal and json otherwise [$LOG_FORMAT]", 31,
       "log format, defaults to text\n>>on a terminal and json\n>>otherwise [$LOG_FORMAT]"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghi-\n>>jklmnopqr-\n>>stuvwxyz"},
      {"abcdefghijklmnopqrstuvwxyz", 3, "abcdefghi-\n>>jklmnopqr-\n>>stuvwxyz"},
      {"abcdefghijklmnopqrstuvwxyz", -5, "abcdefghi-\n>>jklmnopqr-\n>>stuvwxyz"},
      {"aaaa    bbbbbbbbb", 10, "aaaa\n>>bbbbbbbbb"},
      {"  a  \n\n  b\t", 10, "a\n\n>>b"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n>>\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 10,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-\n>>\xC3\xA9\xC3\xA9"},
      {"", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap(c.text, c.width, ">>"), c.want) << c.text << " at " << c.width;
}

}  // namespace
}  // namespace cliframe::flags::internal
