/*
 * Registers small records with an App and checks what comes of it: the entry in the help, the
 * command that runs, or the text that is raised. A record describes itself through a static
 * declaration(), whose first embedded path to the command marker gives the name and descriptions.
 * raised() turns a refusal into its text and listed() reads the root help back, so a test can
 * check the message and that the list is unchanged. Records that do get registered are static,
 * because the App works on the object behind the address and outlives the test body.
 */
#include "cliframe/cli/command_adder.hpp"

#include <gtest/gtest.h>

#include <map>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/cli/testing/text_io.hpp"

namespace cliframe::cli {
namespace {


// A command that says which object ran.
struct NamedCommand : PlainCommand {
  std::string said;
  std::string* ran = nullptr;
  Error Execute(const std::vector<std::string>&) override {
    if (ran) *ran = said;
    return {};
  }
};

struct HelloCommand : NamedCommand {
  static Declaration declaration() {
    // NamedCommand has no declaration of its own, so the marker is embedded directly, past it. The
    // short description stands in the root list, the long one in the command's own help.
    return Declare<HelloCommand>(
        Embed<PlainCommand>(R"(name:"hello" short-description:"says hello" long-description:"says hello at length")"));
  }
};

// A standard base of its own, embedding the marker one level down.
struct BaseWithOptions : NamedCommand {
  std::string Level;
  static Declaration declaration() {
    return Declare<BaseWithOptions>(Embed<PlainCommand>(),
                                    Field("Level", &BaseWithOptions::Level, R"(long:"level")"));
  }
};
struct OnBase : BaseWithOptions {
  static Declaration declaration() {
    // These attributes sit on the base, not on the marker inside it, and still name the command.
    // The base's --level option comes along and sets this record's Level.
    return Declare<OnBase>(Embed<BaseWithOptions>(R"(name:"deep" short-description:"on a base")"));
  }
};

struct Unnamed : PlainCommand {
  static Declaration declaration() { return Declare<Unnamed>(Embed<PlainCommand>()); }
};

// A base of the application's own, and a command on it that forgot its
// declaration: it would be read as the base, at the base's places.
struct AppBase : Command {
  std::string Region;
  static Declaration declaration() {
    return Declare<AppBase>(Embed<Command>(R"(name:"base")"), Field("Region", &AppBase::Region, R"(long:"region")"));
  }
};
// Name lookup finds the inherited AppBase::declaration(), which lists Region but not Zone, so the
// omission compiles and shows up as a text raised at registration.
struct ForgotDeclaration : AppBase {
  std::string Zone;
};
struct RegionGroup {
  std::string Region;
  static Declaration declaration() {
    return Declare<RegionGroup>(Field("Region", &RegionGroup::Region, R"(long:"region")"));
  }
};
// An option group that forgot its declaration, in a command that has one.
struct ZoneGroup : RegionGroup {
  std::string Zone;
};
struct WithForgetfulGroup : PlainCommand, ZoneGroup {
  static Declaration declaration() {
    return Declare<WithForgetfulGroup>(Embed<PlainCommand>(R"(name:"zoned")"), Embed<ZoneGroup>(R"(group:"Zone")"));
  }
};
// Faults of registration and of the parser in one declaration.
struct ManyFaults : PlainCommand {
  std::string Level;
  std::string Mode;
  static Declaration declaration() {
    return Declare<ManyFaults>(
        Embed<PlainCommand>(R"(name:"many")"),
        Field("Level", &ManyFaults::Level, R"(long:"level" choice:"info" default:"debug")"),
        Field("Mode", &ManyFaults::Mode, R"(long:"mode" desciption:"how")"));
  }
};

// The marker is a plain member listed through Field, not an embedded base, so it does not count as
// the descriptor and registration reports it as not found.
struct NamedMarkerOnly {
  PlainCommand Marker;
  static Declaration declaration() { return Declare<NamedMarkerOnly>(Field("Marker", &NamedMarkerOnly::Marker)); }
};

struct FirstPath : PlainCommand {
  static Declaration declaration() { return Declare<FirstPath>(Embed<PlainCommand>()); }
};
struct SecondPath : PlainCommand {
  static Declaration declaration() { return Declare<SecondPath>(Embed<PlainCommand>()); }
};
struct TwoPaths : FirstPath, SecondPath {
  Error Execute(const std::vector<std::string>&) override { return {}; }
  static Declaration declaration() {
    return Declare<TwoPaths>(Embed<FirstPath>(R"(name:"first")"), Embed<SecondPath>(R"(name:"second")"));
  }
};

struct BadShort : PlainCommand {
  bool Verbose{};
  static Declaration declaration() {
    return Declare<BadShort>(Embed<PlainCommand>(R"(name:"bad")"),
                             Field("Verbose", &BadShort::Verbose, R"(short:"vv" long:"verbose")"));
  }
};

class Registration : public ::testing::Test {
 protected:
  // Declared before app, which writes through it: members are destroyed in reverse order, so the
  // streams outlive the App.
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  std::string ran;

  // The commands listed in the root help, one "name  description" per line.
  std::string listed() {
    // Output gathers in io.out across runs, so a test that still needs earlier output has to read
    // it before calling this.
    io.out.clear();
    EXPECT_FALSE(app.Run({"prog", "--help"}));
    // The heading is 20 characters with its newline, so the list starts at at + 20, and the 21
    // taken off the length also drops the final newline. With the heading at 100 in 200
    // characters, 79 characters are taken from 120 on. Without the heading the result is empty.
    auto at = io.out.find("Available commands:\n");
    // The help on standard output ends with one more newline.
    return at == std::string::npos ? "" : io.out.substr(at + 20, io.out.size() - at - 21);
  }
};

// Forwarding keeps the argument as the test wrote it, so AddCommand can tell a record from a
// pointer to one. Exceptions other than std::logic_error pass through.
template <class T>
std::string raised(App& app, T&& value) {
  try {
    app.AddCommand(std::forward<T>(value));
  } catch (const std::logic_error& e) {
    return e.what();
  }
  // Equal to none of the expected texts, so a registration that unexpectedly succeeds fails the
  // comparison.
  return "(nothing raised)";
}

TEST_F(Registration, ValuesThatAreNoCommandsRaiseTheirTexts) {
  HelloCommand hello;
  HelloCommand* helloPtr = &hello;
  NamedMarkerOnly marker;
  BadShort bad;
  EXPECT_EQ(raised(app, nullptr), "expected struct or struct ptr: got nil");
  EXPECT_EQ(raised(app, std::string("x")), "expected struct or struct ptr: string");
  EXPECT_EQ(raised(app, int64_t{42}), "expected struct or struct ptr: int");
  EXPECT_EQ(raised(app, std::vector<int>{}), "expected struct or struct ptr: slice");
  EXPECT_EQ(raised(app, std::map<int, int>{}), "expected struct or struct ptr: map");
  EXPECT_EQ(raised(app, std::function<void()>{}), "expected struct or struct ptr: func");
  EXPECT_EQ(raised(app, &marker), "PlainCommand not found");
  // A record by value and a pointer to a pointer get the same text: the App needs the address of
  // the object itself.
  EXPECT_EQ(raised(app, hello), "provided data is not a pointer to struct");
  EXPECT_EQ(raised(app, &helloPtr), "provided data is not a pointer to struct");
  EXPECT_EQ(raised(app, &bad), "short names can only be 1 character long, not `vv'");
  // A new App lists version by itself, so this line alone means that none of the refused values
  // left an entry.
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";
}

// Attribute names that no reader knows, at each place one can stand.
struct TypoOption : PlainCommand {
  std::string Name;
  static Declaration declaration() {
    return Declare<TypoOption>(Embed<PlainCommand>(R"(name:"typo")"),
                               Field("Name", &TypoOption::Name, R"(lnog:"name" description:"who")"));
  }
};
struct TypoDescriptor : PlainCommand {
  static Declaration declaration() { return Declare<TypoDescriptor>(Embed<PlainCommand>(R"(nmae:"typo")")); }
};
struct TypoGroup {
  std::string Level;
  static Declaration declaration() {
    return Declare<TypoGroup>(Field("Level", &TypoGroup::Level, R"(long:"level" envv:"LEVEL")"));
  }
};
struct TypoInGroup : PlainCommand, TypoGroup {
  static Declaration declaration() {
    return Declare<TypoInGroup>(Embed<PlainCommand>(R"(name:"typo")"), Embed<TypoGroup>(R"(group:"Options")"));
  }
};
struct CleanGroup {
  std::string Level;
  static Declaration declaration() {
    return Declare<CleanGroup>(Field("Level", &CleanGroup::Level, R"(long:"level" env:"LEVEL")"));
  }
};
// Every name some reader knows, the environment loader's included.
struct EveryKnownName : PlainCommand, CleanGroup {
  std::string Text;
  static Declaration declaration() {
    // The default equals the one choice, as a default outside the choices is refused (see
    // ManyFaults). The attributes of Text are two literals joined into one; the space that ends
    // the first keeps `required' and `envconfig' apart.
    return Declare<EveryKnownName>(
        Embed<PlainCommand>(R"(name:"known" short-description:"s" long-description:"l")"),
        Embed<CleanGroup>(R"(group:"G" namespace:"g" env-namespace:"G")"),
        Field("Text", &EveryKnownName::Text,
              R"(long:"text" short:"t" description:"d" default:"a" choice:"a" env:"TEXT" required:"false" )"
              R"(envconfig:"TEXT")"));
  }
};

TEST_F(Registration, AnAttributeNameNoReaderKnowsIsRefusedWithTheNearestKnownOne) {
  TypoOption option;
  TypoDescriptor descriptor;
  EXPECT_EQ(raised(app, &option), "unknown attribute `lnog' of field `Name' in `TypoOption', did you mean `long'?");
  EXPECT_EQ(raised(app, &descriptor),
            "unknown attribute `nmae' of field `PlainCommand' in `TypoDescriptor', did you mean `name'?");
  // Inside an embedded record, the message names that record.
  TypoInGroup inGroup;
  EXPECT_EQ(raised(app, &inGroup), "unknown attribute `envv' of field `Level' in `TypoGroup', did you mean `env'?");
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";

  static EveryKnownName known;
  app.AddCommand(&known);
  EXPECT_EQ(listed(), "  known    s\n  version  print version\n");
}

TEST_F(Registration, NamesAndDescriptionsComeFromTheDescriptorField) {
  static HelloCommand hello;
  static OnBase deep;
  app.AddCommand(&hello);
  app.AddCommand(&deep);
  // Entries are sorted by name: hello was added first but follows deep. Names are padded to the
  // longest, `version', plus two spaces, so `deep' is followed by five.
  EXPECT_EQ(listed(),
            "  deep     on a base\n"
            "  hello    says hello\n"
            "  version  print version\n");
  io.out.clear();
  EXPECT_FALSE(app.Run({"prog", "hello", "--help"}));
  EXPECT_NE(io.out.find("\nsays hello at length\n"), std::string::npos) << io.out;
}

TEST_F(Registration, TheFirstEmbeddedPathToTheMarkerIsTheDescriptor) {
  static TwoPaths both;
  app.AddCommand(&both);
  // One registration makes one entry, so `second' is absent. Without a description the line ends
  // right after the name, with no padding.
  EXPECT_EQ(listed(), "  first\n  version  print version\n");
}

TEST_F(Registration, TheLaterOfTwoCommandsWithOneNameIsSelected) {
  static HelloCommand one, two;
  one.said = "one", two.said = "two";
  one.ran = two.ran = &ran;
  app.AddCommand(&one);
  app.AddCommand(&two);
  EXPECT_FALSE(app.Run({"prog", "hello"}));
  EXPECT_EQ(ran, "two");
}

TEST_F(Registration, SetupFunctionsRunInOrderOnTheNewEntry) {
  static HelloCommand hello;
  std::vector<std::string> calls;
  // The setup functions run inside AddCommand: calls is complete without any Run, and the entry
  // already has its name.
  app.AddCommand(
      &hello, [&](flags::Command& entry) { calls.push_back("f1 " + entry.Name()); },
      [&](flags::Command& entry) { calls.push_back("f2 " + entry.Name()); });
  EXPECT_EQ(calls, (std::vector<std::string>{"f1 hello", "f2 hello"}));
}

TEST_F(Registration, SubCommandsNestAndAreNotOptional) {
  static HelloCommand parent;
  static OnBase child;
  child.said = "child";
  child.ran = &ran;
  // AddCommand returns an adder for the new entry, so the second call puts deep below hello and
  // not beside it.
  app.AddCommand(&parent).AddCommand(&child);

  Error err = app.Run({"prog", "hello"});
  EXPECT_TRUE(flags::IsKind(err, flags::ErrorKind::CommandRequired));
  EXPECT_EQ(io.err.substr(0, io.err.find('\n')), "Please specify the deep command");

  EXPECT_FALSE(app.Run({"prog", "hello", "deep", "--level", "x"}));
  EXPECT_EQ(ran, "child");
  EXPECT_EQ(child.Level, "x");
}

TEST_F(Registration, MistakesInADeclarationAreAllRefusedAtOnce) {
  ForgotDeclaration forgot;
  WithForgetfulGroup forgetfulGroup;
  ManyFaults many;
  EXPECT_EQ(raised(app, &forgot),
            "`ForgotDeclaration' has no declaration of its own and would be read as `AppBase': add `static "
            "Declaration declaration()` to `ForgotDeclaration', listing its bases and fields");
  EXPECT_EQ(raised(app, &forgetfulGroup),
            "`ZoneGroup' has no declaration of its own and would be read as `RegionGroup': add `static Declaration "
            "declaration()` to `ZoneGroup', listing its bases and fields");
  // Both faults arrive in one text, joined by a semicolon, with the unknown attribute name first
  // although Mode is declared after Level.
  EXPECT_EQ(raised(app, &many),
            "unknown attribute `desciption' of field `Mode' in `ManyFaults', did you mean `description'?; invalid "
            "attributes of field `Level' in `ManyFaults': default `debug' is not one of the choices info");
  EXPECT_EQ(listed(), "  version  print version\n") << "nothing was registered";
}

TEST_F(Registration, ACommandWithoutANameIsRegisteredUnderTheEmptyWord) {
  static Unnamed blank;
  app.AddCommand(&blank);
  EXPECT_EQ(listed(), "  \n  version  print version\n");
  EXPECT_FALSE(app.Run({"prog", ""}));
}

TEST_F(Registration, TheLineThatEndsStartUpNamesTheProgramAndTheRecordAndHowToMendIt) {
  struct Case {
    std::function<void()> add;
    std::string line;
  };
  NamedMarkerOnly marker;
  HelloCommand hello;
  static HelloCommand parent;
  // This adder works below hello; its refusal must name the program and the record just as one
  // raised by app does.
  CommandAdder sub = app.AddCommand(&parent);
  Case cases[] = {
      {[&] { sub.AddCommand(&marker); },
       "prog: cannot register command `NamedMarkerOnly': PlainCommand not found (derive the record from "
       "cli::Command or cli::PlainCommand and list that base first in its declaration)"},
      {[&] { app.AddCommand(std::string("x")); },
       "prog: cannot register command: expected struct or struct ptr: string (register the address of a command "
       "record: AddCommand(&command))"},
      {[&] { app.AddCommand(hello); },
       "prog: cannot register command `HelloCommand': provided data is not a pointer to struct (register the "
       "address of the record: AddCommand(&command))"},
  };
  for (const Case& c : cases) {
    try {
      c.add();
      ADD_FAILURE() << "nothing raised for " << c.line;
    } catch (const RegistrationError& e) {
      // Line() is the whole line, with the program, the record's type where there is one, and the
      // remedy; what(), which raised() reads, is the middle part alone.
      EXPECT_EQ(e.Line(), c.line);
    }
  }
}

}  // namespace
}  // namespace cliframe::cli
