#include "cliframe/cli/command_adder.hpp"

#include <gtest/gtest.h>

#include <map>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/cli/testing/text_io.hpp"

namespace cliframe::cli {
namespace {


// A command that says which object ran.
struct namedCommand : PlainCommand {
  std::string said;
  std::string* ran = nullptr;
  Error Execute(const std::vector<std::string>&) override {
    if (ran) *ran = said;
    return {};
  }
};

struct helloCommand : namedCommand {
  static Declaration declaration() {
    return Declare<helloCommand>(
        Embed<PlainCommand>(R"(name:"hello" short-description:"says hello" long-description:"says hello at length")"));
  }
};

// A standard base of its own, embedding the marker one level down.
struct baseWithOptions : namedCommand {
  std::string Level;
  static Declaration declaration() {
    return Declare<baseWithOptions>(Embed<PlainCommand>(),
                                    Field("Level", &baseWithOptions::Level, R"(long:"level")"));
  }
};
struct onBase : baseWithOptions {
  static Declaration declaration() {
    return Declare<onBase>(Embed<baseWithOptions>(R"(name:"deep" short-description:"on a base")"));
  }
};

struct unnamed : PlainCommand {
  static Declaration declaration() { return Declare<unnamed>(Embed<PlainCommand>()); }
};

// A base of the application's own, and a command on it that forgot its
// declaration: it would be read as the base, at the base's places.
struct appBase : Command {
  std::string Region;
  static Declaration declaration() {
    return Declare<appBase>(Embed<Command>(R"(name:"base")"), Field("Region", &appBase::Region, R"(long:"region")"));
  }
};
struct forgotDeclaration : appBase {
  std::string Zone;
};
struct regionGroup {
  std::string Region;
  static Declaration declaration() {
    return Declare<regionGroup>(Field("Region", &regionGroup::Region, R"(long:"region")"));
  }
};
// An option group that forgot its declaration, in a command that has one.
struct zoneGroup : regionGroup {
  std::string Zone;
};
struct withForgetfulGroup : PlainCommand, zoneGroup {
  static Declaration declaration() {
    return Declare<withForgetfulGroup>(Embed<PlainCommand>(R"(name:"zoned")"), Embed<zoneGroup>(R"(group:"Zone")"));
  }
};
// Faults of registration and of the parser in one declaration.
struct manyFaults : PlainCommand {
  std::string Level;
  std::string Mode;
  static Declaration declaration() {
    return Declare<manyFaults>(
        Embed<PlainCommand>(R"(name:"many")"),
        Field("Level", &manyFaults::Level, R"(long:"level" choice:"info" default:"debug")"),
        Field("Mode", &manyFaults::Mode, R"(long:"mode" desciption:"how")"));
  }
};

struct namedMarkerOnly {
  PlainCommand Marker;
  static Declaration declaration() { return Declare<namedMarkerOnly>(Field("Marker", &namedMarkerOnly::Marker)); }
};

struct firstPath : PlainCommand {
  static Declaration declaration() { return Declare<firstPath>(Embed<PlainCommand>()); }
};
struct secondPath : PlainCommand {
  static Declaration declaration() { return Declare<secondPath>(Embed<PlainCommand>()); }
};
struct twoPaths : firstPath, secondPath {
  Error Execute(const std::vector<std::string>&) override { return {}; }
  static Declaration declaration() {
    return Declare<twoPaths>(Embed<firstPath>(R"(name:"first")"), Embed<secondPath>(R"(name:"second")"));
  }
};

struct badShort : PlainCommand {
  bool Verbose{};
  static Declaration declaration() {
    return Declare<badShort>(Embed<PlainCommand>(R"(name:"bad")"),
                             Field("Verbose", &badShort::Verbose, R"(short:"vv" long:"verbose")"));
  }
};

class Registration : public ::testing::Test {
 protected:
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  std::string ran;

  // The commands listed in the root help, one "name  description" per line.
  std::string listed() {
    io.out.clear();
    EXPECT_FALSE(app.Run({"prog", "--help"}));
    auto at = io.out.find("Available commands:\n");
    // The help on standard output ends with one more newline.
    return at == std::string::npos ? "" : io.out.substr(at + 20, io.out.size() - at - 21);
  }
};

template <class T>
std::string raised(App& app, T&& value) {
  try {
    app.AddCommand(std::forward<T>(value));
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST_F(Registration, ValuesThatAreNoCommandsRaiseTheirTexts) {
  helloCommand hello;
  helloCommand* helloPtr = &hello;
  namedMarkerOnly marker;
  badShort bad;
  EXPECT_EQ(raised(app, nullptr), "expected struct or struct ptr: got nil");
  EXPECT_EQ(raised(app, std::string("x")), "expected struct or struct ptr: string");
  EXPECT_EQ(raised(app, int64_t{42}), "expected struct or struct ptr: int");
  EXPECT_EQ(raised(app, std::vector<int>{}), "expected struct or struct ptr: slice");
  EXPECT_EQ(raised(app, std::map<int, int>{}), "expected struct or struct ptr: map");
  EXPECT_EQ(raised(app, std::function<void()>{}), "expected struct or struct ptr: func");
  EXPECT_EQ(raised(app, &marker), "PlainCommand not found");
  EXPECT_EQ(raised(app, hello), "provided data is not a pointer to struct");
  EXPECT_EQ(raised(app, &helloPtr), "provided data is not a pointer to struct");
  EXPECT_EQ(raised(app, &bad), "short names can only be 1 character long, not `vv'");
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";
}

// Attribute names that no reader knows, at each place one can stand.
struct typoOption : PlainCommand {
  std::string Name;
  static Declaration declaration() {
    return Declare<typoOption>(Embed<PlainCommand>(R"(name:"typo")"),
                               Field("Name", &typoOption::Name, R"(lnog:"name" description:"who")"));
  }
};
struct typoDescriptor : PlainCommand {
  static Declaration declaration() { return Declare<typoDescriptor>(Embed<PlainCommand>(R"(nmae:"typo")")); }
};
struct typoGroup {
  std::string Level;
  static Declaration declaration() {
    return Declare<typoGroup>(Field("Level", &typoGroup::Level, R"(long:"level" envv:"LEVEL")"));
  }
};
struct typoInGroup : PlainCommand, typoGroup {
  static Declaration declaration() {
    return Declare<typoInGroup>(Embed<PlainCommand>(R"(name:"typo")"), Embed<typoGroup>(R"(group:"Options")"));
  }
};
struct cleanGroup {
  std::string Level;
  static Declaration declaration() {
    return Declare<cleanGroup>(Field("Level", &cleanGroup::Level, R"(long:"level" env:"LEVEL")"));
  }
};
// Every name some reader knows, the environment loader's included.
struct everyKnownName : PlainCommand, cleanGroup {
  std::string Text;
  static Declaration declaration() {
    return Declare<everyKnownName>(
        Embed<PlainCommand>(R"(name:"known" short-description:"s" long-description:"l")"),
        Embed<cleanGroup>(R"(group:"G" namespace:"g" env-namespace:"G")"),
        Field("Text", &everyKnownName::Text,
              R"(long:"text" short:"t" description:"d" default:"a" choice:"a" env:"TEXT" required:"false" )"
              R"(envconfig:"TEXT")"));
  }
};

TEST_F(Registration, AnAttributeNameNoReaderKnowsIsRefusedWithTheNearestKnownOne) {
  typoOption option;
  typoDescriptor descriptor;
  EXPECT_EQ(raised(app, &option), "unknown attribute `lnog' of field `Name' in `typoOption', did you mean `long'?");
  EXPECT_EQ(raised(app, &descriptor),
            "unknown attribute `nmae' of field `PlainCommand' in `typoDescriptor', did you mean `name'?");
  // Inside an embedded record, the message names that record.
  typoInGroup inGroup;
  EXPECT_EQ(raised(app, &inGroup), "unknown attribute `envv' of field `Level' in `typoGroup', did you mean `env'?");
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";

  static everyKnownName known;
  app.AddCommand(&known);
  EXPECT_EQ(listed(), "  known    s\n  version  print version\n");
}

TEST_F(Registration, NamesAndDescriptionsComeFromTheDescriptorField) {
  static helloCommand hello;
  static onBase deep;
  app.AddCommand(&hello);
  app.AddCommand(&deep);
  EXPECT_EQ(listed(),
            "  deep     on a base\n"
            "  hello    says hello\n"
            "  version  print version\n");
  io.out.clear();
  EXPECT_FALSE(app.Run({"prog", "hello", "--help"}));
  EXPECT_NE(io.out.find("\nsays hello at length\n"), std::string::npos) << io.out;
}

TEST_F(Registration, TheFirstEmbeddedPathToTheMarkerIsTheDescriptor) {
  static twoPaths both;
  app.AddCommand(&both);
  EXPECT_EQ(listed(), "  first\n  version  print version\n");
}

TEST_F(Registration, TheLaterOfTwoCommandsWithOneNameIsSelected) {
  static helloCommand one, two;
  one.said = "one", two.said = "two";
  one.ran = two.ran = &ran;
  app.AddCommand(&one);
  app.AddCommand(&two);
  EXPECT_FALSE(app.Run({"prog", "hello"}));
  EXPECT_EQ(ran, "two");
}

TEST_F(Registration, SetupFunctionsRunInOrderOnTheNewEntry) {
  static helloCommand hello;
  std::vector<std::string> calls;
  app.AddCommand(
      &hello, [&](flags::Command& entry) { calls.push_back("f1 " + entry.Name()); },
      [&](flags::Command& entry) { calls.push_back("f2 " + entry.Name()); });
  EXPECT_EQ(calls, (std::vector<std::string>{"f1 hello", "f2 hello"}));
}

TEST_F(Registration, SubCommandsNestAndAreNotOptional) {
  static helloCommand parent;
  static onBase child;
  child.said = "child";
  child.ran = &ran;
  app.AddCommand(&parent).AddCommand(&child);

  Error err = app.Run({"prog", "hello"});
  EXPECT_TRUE(flags::IsKind(err, flags::ErrorKind::CommandRequired));
  EXPECT_EQ(io.err.substr(0, io.err.find('\n')), "Please specify the deep command");

  EXPECT_FALSE(app.Run({"prog", "hello", "deep", "--level", "x"}));
  EXPECT_EQ(ran, "child");
  EXPECT_EQ(child.Level, "x");
}

TEST_F(Registration, MistakesInADeclarationAreAllRefusedAtOnce) {
  forgotDeclaration forgot;
  withForgetfulGroup forgetfulGroup;
  manyFaults many;
  EXPECT_EQ(raised(app, &forgot),
            "`forgotDeclaration' has no declaration of its own and would be read as `appBase': add `static "
            "Declaration declaration()` to `forgotDeclaration', listing its bases and fields");
  EXPECT_EQ(raised(app, &forgetfulGroup),
            "`zoneGroup' has no declaration of its own and would be read as `regionGroup': add `static Declaration "
            "declaration()` to `zoneGroup', listing its bases and fields");
  EXPECT_EQ(raised(app, &many),
            "unknown attribute `desciption' of field `Mode' in `manyFaults', did you mean `description'?; invalid "
            "attributes of field `Level' in `manyFaults': default `debug' is not one of the choices info");
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";
}

TEST_F(Registration, ACommandWithoutANameIsRegisteredUnderTheEmptyWord) {
  static unnamed blank;
  app.AddCommand(&blank);
  EXPECT_EQ(listed(), "  \n  version  print version\n");
  EXPECT_FALSE(app.Run({"prog", ""}));
}

TEST_F(Registration, TheLineThatEndsStartUpNamesTheProgramAndTheRecordAndHowToMendIt) {
  struct Case {
    std::function<void()> add;
    std::string line;
  };
  namedMarkerOnly marker;
  helloCommand hello;
  static helloCommand parent;
  CommandAdder sub = app.AddCommand(&parent);
  Case cases[] = {
      {[&] { sub.AddCommand(&marker); },
       "prog: cannot register command `namedMarkerOnly': PlainCommand not found (derive the record from "
       "cli::Command or cli::PlainCommand and list that base first in its declaration)"},
      {[&] { app.AddCommand(std::string("x")); },
       "prog: cannot register command: expected struct or struct ptr: string (register the address of a command "
       "record: AddCommand(&command))"},
      {[&] { app.AddCommand(hello); },
       "prog: cannot register command `helloCommand': provided data is not a pointer to struct (register the "
       "address of the record: AddCommand(&command))"},
  };
  for (const Case& c : cases) {
    try {
      c.add();
      ADD_FAILURE() << "nothing raised for " << c.line;
    } catch (const RegistrationError& e) {
      EXPECT_EQ(e.Line(), c.line);
    }
  }
}

}  // namespace
}  // namespace cliframe::cli
