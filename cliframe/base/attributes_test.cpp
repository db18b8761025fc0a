#include "cliframe/base/attributes.hpp"

#include <gtest/gtest.h>

namespace cliframe {
namespace {

TEST(Attributes, ReadsPairsFirstWinsAbsentIsEmpty) {
  Attributes a(R"(long:"log-level" choice:"info" choice:"debug"  default:"" long:"other")");
  EXPECT_EQ(a.Get("long"), "log-level");
  EXPECT_EQ(a.GetAll("choice"), (std::vector<std::string>{"info", "debug"}));
  EXPECT_TRUE(a.Has("default"));
  EXPECT_EQ(a.Get("default"), "");
  EXPECT_FALSE(a.Has("env"));
  EXPECT_EQ(a.Get("env"), "");
}

TEST(Attributes, ResolvesEscapes) {
  Attributes a(R"(d:"a \"quoted\" \\ \x41\101\u00e9\n")");
  EXPECT_EQ(a.Get("d"), "a \"quoted\" \\ AA\xC3\xA9\n");
}

TEST(Attributes, LenientReadStopsAtTheFirstFault) {
  Attributes a(R"(long:"x" broken short:"y")");
  EXPECT_EQ(a.Get("long"), "x");
  EXPECT_EQ(a.Get("short"), "");
}

TEST(Attributes, StrictParseNamesTheFault) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"(long:"x" broken)", "expected `:\"' after attribute name `broken'"},
      {R"(long:x)", "expected `:\"' after attribute name `long'"},
      {R"(long:"x)", "unterminated value of attribute `long'"},
      {R"(long:"\q")", "invalid value of attribute `long'"},
      {R"(:"x")", "expected an attribute name at `:\"x\"'"},
      {R"(long:"x"short:"y")", ""},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    Attributes a("");
    EXPECT_EQ(Attributes::Parse(c.text, &a).message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace cliframe
