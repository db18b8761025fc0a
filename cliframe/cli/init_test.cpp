// Which Init runs before a command: the command's own when it is an
// Initializer, else those of the records it embeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cliframe/base/field_ops.hpp"
#include "cliframe/cli/app.hpp"
#include "cliframe/cli/log_options.hpp"
#include "cliframe/cli/testing/text_io.hpp"

namespace cliframe::cli {
namespace {

// InitTest::SetUp empties this list before each test; the Inits that take an App and
// TracedCommand's Execute append to it, so its order is the order of the calls.
std::vector<std::string> trace;

// Option records with an Init of their own that are no Initializer.
struct FirstOptions {
  std::string First;
  // Init returns this unchanged: empty means success, and a test sets it to make Init fail. It is
  // absent from declaration(), so it is no option.
  Error failure;
  Error Init(App&) {
    // The entry includes the parsed value, so "first x" shows that the parse came before Init.
    trace.push_back("first " + First);
    return failure;
  }
  static Declaration declaration() {
    return Declare<FirstOptions>(Field("First", &FirstOptions::First, R"(long:"first")"));
  }
};
struct SecondOptions {
  Error Init(App&) {
    trace.push_back("second");
    return {};
  }
};

struct TracedCommand : PlainCommand {
  Error Execute(const std::vector<std::string>&) override {
    trace.push_back("execute");
    return {};
  }
};

// Both option bases bring an Init(App&), so a plain call of Init on this type would be ambiguous;
// each has to be reached through its own embedded record. The trace must follow the order of the
// Embed entries.
struct BothOptions : TracedCommand, FirstOptions, SecondOptions {
  static Declaration declaration() {
    return Declare<BothOptions>(Embed<PlainCommand>(R"(name:"both")"), Embed<FirstOptions>(),
                                Embed<SecondOptions>());
  }
};

// The options one level down, inside a record without an Init.
struct OptionsBase : FirstOptions {
  std::string Other;
  static Declaration declaration() {
    return Declare<OptionsBase>(Embed<FirstOptions>(), Field("Other", &OptionsBase::Other, R"(long:"other")"));
  }
};
struct Nested : TracedCommand, OptionsBase {
  static Declaration declaration() {
    return Declare<Nested>(Embed<PlainCommand>(R"(name:"nested")"), Embed<OptionsBase>());
  }
};

// A command with an Init of its own: it decides what else is initialised.
struct OwnInit : TracedCommand, Initializer, FirstOptions {
  static Declaration declaration() {
    return Declare<OwnInit>(Embed<PlainCommand>(R"(name:"own")"), Embed<FirstOptions>());
  }
  // Does not call FirstOptions::Init, so an entry starting with "first" would show that the
  // framework had called it as well.
  Error Init(App&) override {
    trace.push_back("own");
    return {};
  }
};

struct WithOtherInit {
  // Takes no App, so the name Init alone must not make the record initialisable.
  void Init() {}
};

TEST(InitDetection, RecordsWithAnInitOfTheirOwnOrInheritedAreInitialisable) {
  EXPECT_NE(FieldOpsOf<FirstOptions>()->init, nullptr);
  EXPECT_NE(FieldOpsOf<OptionsBase>()->init, nullptr);
  EXPECT_NE(FieldOpsOf<LogOptions>()->init, nullptr);
  EXPECT_EQ(FieldOpsOf<WithOtherInit>()->init, nullptr);
  EXPECT_EQ(FieldOpsOf<std::string>()->init, nullptr);
}

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { trace.clear(); }

  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
};

TEST_F(InitTest, EmbeddedRecordsAreInitialisedInDeclarationOrderAfterTheParse) {
  // Static, so that the commands outlive app, which holds on to them and is destroyed only after
  // the test body has ended.
  static BothOptions both;
  static Nested deep;
  app.AddCommand(&both);
  app.AddCommand(&deep);
  EXPECT_FALSE(app.Run({"prog", "both", "--first", "x"})) << io.err;
  EXPECT_EQ(trace, (std::vector<std::string>{"first x", "second", "execute"}));

  trace.clear();
  EXPECT_FALSE(app.Run({"prog", "nested", "--first", "y"})) << io.err;
  // OptionsBase inherits the Init of the FirstOptions it embeds, yet "first y" must appear once,
  // not once for each level.
  EXPECT_EQ(trace, (std::vector<std::string>{"first y", "execute"}));
}

TEST_F(InitTest, TheFirstFailureStopsTheRun) {
  static BothOptions both;
  both.failure = NewError("cannot start");
  app.AddCommand(&both);
  Error err = app.Run({"prog", "both"});
  EXPECT_EQ(err, both.failure);
  // Without --first the value is empty, hence the trailing space. Neither "second" nor "execute"
  // follows, since the failure ends the run before them.
  EXPECT_EQ(trace, (std::vector<std::string>{"first "}));
  EXPECT_EQ(io.err, "cannot start\n");
}

TEST_F(InitTest, ACommandThatIsAnInitializerRunsOnlyItsOwnInit) {
  static OwnInit own;
  app.AddCommand(&own);
  EXPECT_FALSE(app.Run({"prog", "own", "--first", "z"})) << io.err;
  EXPECT_EQ(trace, (std::vector<std::string>{"own", "execute"}));
}

}  // namespace
}  // namespace cliframe::cli
