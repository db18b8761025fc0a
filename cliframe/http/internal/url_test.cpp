/*
 * Checks path cleaning against a table of inputs and expected results, and path escaping against
 * literal strings and by decoding back. ParseQuery is not exercised here.
 */
#include "cliframe/http/internal/url.hpp"

#include <gtest/gtest.h>

#include "cliframe/http/percent_coding.hpp"

namespace cliframe::http::internal {
namespace {

TEST(CleanPath, RemovesDotsAndDoubledSlashesWithoutLeavingTheRoot) {
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/a/b", "/a/b"},
      {"/a/b/", "/a/b/"},
      {"a/b", "/a/b"},
      {"//a///b//", "/a/b/"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/..", "/a"},
      {"/a/b/../", "/a/"},
      {"/a/../../..", "/"},
      {"/../etc/passwd", "/etc/passwd"},
      {"/debug/pprof/../../etc", "/etc"},
      {"/a/..b/.c", "/a/..b/.c"},  // only whole segments count
      {"/.", "/"},
      {"/..", "/"},
  };
  // Prints the input path on a failure, since all the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.path), c.want) << c.path;
}

TEST(EscapePath, KeepsPathCharactersAndEscapesTheRest) {
  EXPECT_EQ(EscapePath("/a-b_c.d~/x:y@z!$&'()*+,;="), "/a-b_c.d~/x:y@z!$&'()*+,;=");
  // Bytes above 0x7F are escaped one by one, so the two-byte UTF-8 character becomes %C3%A9.
  EXPECT_EQ(EscapePath("/a b?c#d%e\r\n\x7F\xC3\xA9"), "/a%20b%3Fc%23d%25e%0D%0A%7F%C3%A9");
  std::string back;
  ASSERT_TRUE(PercentDecode(EscapePath("/a b?%\r\n"), false, &back));
  EXPECT_EQ(back, "/a b?%\r\n");
}

}  // namespace
}  // namespace cliframe::http::internal
