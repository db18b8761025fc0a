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
      {"long:\"a\nb\"", "invalid value of attribute `long'"},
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

// The lenient read and the strict parse are made of the scanner; values
// with and without escapes alternate, so that a decoded value is not seen
// through the next one.
TEST(AttributeScanner, StepsThroughPairsInPlaceUpToTheFault) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* text;
    Pairs pairs;
    const char* fault;
  } cases[] = {
      {R"(long:"log-level"  default:"" long:"other")", {{"long", "log-level"}, {"default", ""}, {"long", "other"}}, ""},
      {R"(d:"\x41\tb" plain:"p" e:"\u00e9")", {{"d", "A\tb"}, {"plain", "p"}, {"e", "\xC3\xA9"}}, ""},
      {R"(long:"x" broken short:"y")", {{"long", "x"}}, "expected `:\"' after attribute name `broken'"},
      {R"(long:"x" short:"\q" env:"E")", {{"long", "x"}}, "invalid value of attribute `short'"},
      {"long:\"a\nb\" short:\"s\"", {}, "invalid value of attribute `long'"},
      {R"(long:"x)", {}, "unterminated value of attribute `long'"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    Pairs seen;
    AttributeScanner scanner(c.text);
    while (scanner.Next()) seen.emplace_back(scanner.Name(), scanner.Value());
    EXPECT_FALSE(scanner.Next()) << c.text;  // it stays at the end or at the fault
    EXPECT_EQ(seen, c.pairs) << c.text;
    EXPECT_EQ(scanner.Fault(), c.fault) << c.text;
  }
}

// Short reads are held inline, long ones on the heap: copies and moves of
// both keep their values, and none refers to the text it was read from.
TEST(Attributes, CopiesAndMovesKeepTheirValues) {
  for (std::string value : {"A", "a longer value than is held inline"}) {
    std::string text = "v:\"" + value + "\" d:\"\\x41\"";
    Attributes original(text);
    text.assign(text.size(), ' ');
    Attributes copy = original;
    Attributes moved = std::move(original);
    for (const Attributes* a : {&copy, &moved}) {
      EXPECT_EQ(a->Get("v"), value);
      EXPECT_EQ(a->Get("d"), "A");
    }
  }
}

}  // namespace
}  // namespace cliframe
