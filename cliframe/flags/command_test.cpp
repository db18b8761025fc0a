/*
 * Tests how a record's declaration becomes a command entry: which arguments registration takes,
 * which faults it reports and in what words, and how options and groups are laid out once
 * accepted. Small record types hold the situations, and the fixture's add registers them and
 * checks the command count around the call. Two tests also run the parser, to see values reach the
 * record from arguments and environment and to see the help group appear.
 */
#include "cliframe/flags/command.hpp"

#include <gtest/gtest.h>

#include "cliframe/flags/error.hpp"
#include "cliframe/flags/parser.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/captured_io.hpp"

namespace cliframe::flags {
namespace {

// The smallest valid record, with one string option; MalformedEmbed also uses it as its embedded
// base.
struct Plain {
  std::string Name;
  static Declaration declaration() { return Declare<Plain>(Field("Name", &Plain::Name, R"(long:"name")")); }
};

// The test framework builds a new fixture for each test, so a "cmd" registered in one test is not
// there in the next.
class Declarations : public ::testing::Test {
 protected:
  // Registers record under "cmd" and returns the error; checks that a
  // failed registration adds nothing.
  template <class T>
  Error add(T* record) {
    size_t before = parser.Root().Commands().size();
    Result<Command*> entry = parser.Root().AddCommand("cmd", "", "", record);
    if (entry.ok()) {
      EXPECT_NE(*entry, nullptr);
    }
    // Counts the outcome both ways: with 1 command before, a refused record must leave 1 and an
    // accepted one must give 2.
    EXPECT_EQ(parser.Root().Commands().size(), before + (entry.ok() ? 1 : 0));
    // The error is empty after a success and then converts to false, so callers can hand the
    // result straight to EXPECT_FALSE.
    return entry.error();
  }

  // Declared before parser because members are built in declaration order and parser takes
  // io.Io().
  testing::CapturedIo io;
  Parser parser{"prog", io.Io()};
};

TEST_F(Declarations, OnlyAPointerToAWritableRecordIsAccepted) {
  Plain record;
  Plain* pointer = &record;
  // AddCommand receives data as an lvalue, so its T is a reference type; it strips the reference
  // before it tests for a pointer.
  auto refused = [&](auto data, const char* text) {
    try {
      (void)parser.Root().AddCommand("x", "", "", data);  // raises
      // Reached only when nothing was thrown. It records a failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), text);
    }
  };
  refused(record, "provided data is not a pointer to struct");
  // With the copy constructor deleted, a copy made on the way to the refusal would not compile.
  // For the same reason this case cannot go through refused, which takes its argument by value.
  struct Pinned {
    Pinned() = default;
    Pinned(const Pinned&) = delete;
  } pinned;
  try {
    (void)parser.Root().AddCommand("x", "", "", pinned);  // refused without a copy
    ADD_FAILURE() << "accepted a record by value";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "provided data is not a pointer to struct");
  }
  // A Plain** is a pointer, but it points to a Plain*, which is no record, so it gets the same
  // text as a non-pointer.
  refused(&pointer, "provided data is not a pointer to struct");
  refused(42, "provided data is not a pointer to struct");
  int number = 0;
  refused(&number, "provided data is not a pointer to struct");
  // The null test comes after the type tests, so the message can name the record type.
  refused(static_cast<Plain*>(nullptr), "provided data is a null pointer to struct Plain");
  refused(static_cast<const Plain*>(&record),
          "provided data points to a const struct, whose options cannot be written");
  EXPECT_TRUE(parser.Root().Commands().empty());

  Result<Command*> added = parser.Root().AddCommand("x", "short", "long", pointer);
  ASSERT_TRUE(added.ok()) << added.error().message();
  Command* entry = *added;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "x");
  EXPECT_EQ(entry->ShortDescription(), "short");
  EXPECT_EQ(entry->LongDescription(), "long");
  // The entry refers to the caller's own object, not to a copy, so parsed values land in record.
  EXPECT_EQ(entry->Record().object, &record);
  EXPECT_EQ(entry->Parent(), &parser.Root());
  EXPECT_EQ(parser.Root().Record().object, nullptr);
}

// Two characters where the short name may have one; the valid long name does not rescue the
// option.
struct TooLong {
  std::string X;
  static Declaration declaration() { return Declare<TooLong>(Field("X", &TooLong::X, R"(long:"x" short:"xy")")); }
};
// Only W is at fault. Its default is the value a bool flag starts with anyway, and it is refused
// all the same.
struct BoolDefault {
  bool V = false, W = false;
  static Declaration declaration() {
    return Declare<BoolDefault>(Field("V", &BoolDefault::V, R"(short:"v" long:"verbose")"),
                                Field("W", &BoolDefault::W, R"(short:"w" long:"wide" default:"false")"));
  }
};
// Without a short name, the message shows the long name alone and without dashes: `verbose'.
struct BoolDefaultLongOnly {
  bool V = false;
  static Declaration declaration() {
    return Declare<BoolDefaultLongOnly>(Field("V", &BoolDefaultLongOnly::V, R"(long:"verbose" default:"")"));
  }
};
// Without a long name, the message shows `-v'. With `-w/wide' and `verbose' this covers the three
// ways a flag is named there.
struct BoolDefaultShortOnly {
  bool V = false;
  static Declaration declaration() {
    return Declare<BoolDefaultShortOnly>(Field("V", &BoolDefaultShortOnly::V, R"(short:"v" default:"true")"));
  }
};
// Only B has a short name, so the expected text shows which option is which: the later one, `-n,
// --name', is blamed and the earlier one, `--name', is cited.
struct SameLong {
  std::string A, B;
  static Declaration declaration() {
    return Declare<SameLong>(Field("A", &SameLong::A, R"(long:"name")"),
                             Field("B", &SameLong::B, R"(long:"name" short:"n")"));
  }
};
// B is refused for its short name: its long one must not stay claimed, by
// an option that was never added.
struct RefusedOptionClaimsNothing {
  // If B kept its claim on "bee", C would be reported as a second fault. The expected message
  // holds only the clash of B with A over "s".
  std::string A, B, C;
  static Declaration declaration() {
    return Declare<RefusedOptionClaimsNothing>(Field("A", &RefusedOptionClaimsNothing::A, R"(long:"a" short:"s")"),
                                               Field("B", &RefusedOptionClaimsNothing::B, R"(long:"bee" short:"s")"),
                                               Field("C", &RefusedOptionClaimsNothing::C, R"(long:"bee")"));
  }
};
struct GroupA {
  std::string A;
  static Declaration declaration() { return Declare<GroupA>(Field("A", &GroupA::A, R"(short:"s" long:"a")")); }
};
// One "s" sits in an embedded titled group and the other in the record itself: short names must be
// unique in the whole command, not just within a group.
struct SameShortAcrossGroups : GroupA {
  std::string B;
  static Declaration declaration() {
    return Declare<SameShortAcrossGroups>(Embed<GroupA>(R"(group:"A")"),
                                          Field("B", &SameShortAcrossGroups::B, R"(short:"s")"));
  }
};
// Clashes with the built-in -h. The help group joins a command only at the first parse, yet the
// clash must be reported at registration.
struct TakesHelp {
  std::string Host;
  static Declaration declaration() {
    return Declare<TakesHelp>(Field("Host", &TakesHelp::Host, R"(short:"h" long:"host")"));
  }
};
// The description value has no closing quote before the attribute text ends. Good is valid and
// comes first, and the record is still refused as a whole.
struct Malformed {
  std::string Good, Bad;
  static Declaration declaration() {
    return Declare<Malformed>(Field("Good", &Malformed::Good, R"(long:"good")"),
                              Field("Bad", &Malformed::Bad, R"(long:"bad" description:"unterminated)"));
  }
};
// The group value lacks its opening quote. The message calls the field `Plain', the embedded
// type's name, since an embedded base has no field name.
struct MalformedEmbed : Plain {
  static Declaration declaration() { return Declare<MalformedEmbed>(Embed<Plain>(R"(group:Plain)")); }
};
struct Unholdable {
  double Ratio = 0;
  std::vector<std::string> Names;  // no names: not an option, so no fault
  static Declaration declaration() {
    // Listed before Ratio, so the reader has to pass over the vector field and still reach the one
    // at fault.
    return Declare<Unholdable>(Field("Names", &Unholdable::Names),
                               Field("Ratio", &Unholdable::Ratio, R"(long:"ratio")"));
  }
};

// Fields no option can hold, named as C++ spells their types.
struct UnholdableKinds {
  // Both fields are faulty, and the expected message holds both, in declaration order.
  unsigned int Port = 0;
  std::vector<std::string> Hosts;
  static Declaration declaration() {
    return Declare<UnholdableKinds>(Field("Port", &UnholdableKinds::Port, R"(long:"port")"),
                                    Field("Hosts", &UnholdableKinds::Hosts, R"(long:"host")"));
  }
};
// Defaults that every parse would drop; all three are reported at once.
struct DroppedDefaults {
  // Each field fails a different check: `Info' differs from the choice `info' in case, 3000000000
  // exceeds the int32_t maximum of 2147483647, and `soon' is no duration.
  std::string Level;
  int32_t Count = 0;
  Duration Wait{};
  static Declaration declaration() {
    return Declare<DroppedDefaults>(
        Field("Level", &DroppedDefaults::Level, R"(long:"level" choice:"info" choice:"debug" default:"Info")"),
        Field("Count", &DroppedDefaults::Count, R"(long:"count" default:"3000000000")"),
        Field("Wait", &DroppedDefaults::Wait, R"(long:"wait" default:"soon")"));
  }
};
// Defaults that fit: within the choices and the field's type.
struct KeptDefaults {
  // The count is the lowest int32_t, so the lower bound itself must be accepted; the wait shows
  // that a negative, fractional duration is too.
  std::string Level;
  int32_t Count = 0;
  Duration Wait{};
  static Declaration declaration() {
    return Declare<KeptDefaults>(
        Field("Level", &KeptDefaults::Level, R"(long:"level" choice:"info" choice:"debug" default:"debug")"),
        Field("Count", &KeptDefaults::Count, R"(long:"count" default:"-2147483648")"),
        Field("Wait", &KeptDefaults::Wait, R"(long:"wait" default:"-1.5s")"));
  }
};

TEST_F(Declarations, DefaultsMustFitTheChoicesAndTheFieldsType) {
  KeptDefaults kept;
  // This adds the one command that the count at the end of the test expects.
  EXPECT_FALSE(add(&kept));
  DroppedDefaults dropped;
  Error err = add(&dropped);
  // Three faults still make one error of one kind, their texts joined by "; ".
  EXPECT_TRUE(IsKind(err, ErrorKind::InvalidAttributes));
  EXPECT_EQ(err.message(),
            "invalid attributes of field `Level' in `DroppedDefaults': default `Info' is not one of the choices info or "
            "debug; invalid attributes of field `Count' in `DroppedDefaults': default `3000000000' does not convert to "
            "`int': parsing \"3000000000\": value out of range; invalid attributes of field `Wait' in "
            "`DroppedDefaults': default `soon' does not convert to `cliframe::Duration': invalid duration "
            "\"soon\"");
  // CheckOptions takes a RecordRef, so RefOf does here what AddCommand does inside.
  EXPECT_EQ(CheckOptions(RefOf(&dropped)).message(), err.message()) << "the check without adding says the same";
  EXPECT_FALSE(CheckOptions(RefOf(&kept)));
  EXPECT_EQ(parser.Root().Commands().size(), 1u) << "only the fitting record was added";
}

TEST_F(Declarations, FaultsAreReportedWithTheirKindAndAddNothing) {
  struct Case {
    // Every record has its own type and add is a template, so a closure gives the table one common
    // type.
    std::function<Error()> add;
    ErrorKind kind;
    std::string message;
  };
  // The records live outside the table because the closures capture them by reference and run
  // later, in the loop.
  TooLong tooLong;
  BoolDefault boolDefault;
  BoolDefaultLongOnly boolLong;
  BoolDefaultShortOnly boolShort;
  SameLong sameLong;
  SameShortAcrossGroups sameShort;
  RefusedOptionClaimsNothing refusedClaims;
  TakesHelp takesHelp;
  Malformed malformed;
  MalformedEmbed malformedEmbed;
  Unholdable unholdable;
  UnholdableKinds unholdableKinds;
  Case cases[] = {
      {[&] { return add(&tooLong); }, ErrorKind::ShortNameTooLong,
       "short names can only be 1 character long, not `xy'"},
      {[&] { return add(&boolDefault); }, ErrorKind::BooleanDefault,
       "boolean flag `-w/wide' may not have default values, they always default to `false' and can only be turned on"},
      {[&] { return add(&boolLong); }, ErrorKind::BooleanDefault,
       "boolean flag `verbose' may not have default values, they always default to `false' and can only be turned on"},
      {[&] { return add(&boolShort); }, ErrorKind::BooleanDefault,
       "boolean flag `-v' may not have default values, they always default to `false' and can only be turned on"},
      {[&] { return add(&sameLong); }, ErrorKind::DuplicatedFlag,
       "option `-n, --name' uses the same long name as option `--name'"},
      {[&] { return add(&sameShort); }, ErrorKind::DuplicatedFlag,
       "option `-s' uses the same short name as option `-s, --a'"},
      {[&] { return add(&refusedClaims); }, ErrorKind::DuplicatedFlag,
       "option `-s, --bee' uses the same short name as option `-s, --a'"},
      {[&] { return add(&takesHelp); }, ErrorKind::DuplicatedFlag,
       "option `-h, --host' uses the same short name as option `-h, --help'"},
      {[&] { return add(&malformed); }, ErrorKind::InvalidAttributes,
       "invalid attributes of field `Bad' in `Malformed': unterminated value of attribute `description'"},
      {[&] { return add(&malformedEmbed); }, ErrorKind::InvalidAttributes,
       "invalid attributes of field `Plain' in `MalformedEmbed': expected `:\"' after attribute name `group'"},
      {[&] { return add(&unholdable); }, ErrorKind::InvalidAttributes,
       "invalid attributes of field `Ratio' in `Unholdable': an option cannot be of type `double'"},
      {[&] { return add(&unholdableKinds); }, ErrorKind::InvalidAttributes,
       "invalid attributes of field `Port' in `UnholdableKinds': an option cannot be of type `unsigned int'; invalid "
       "attributes of field `Hosts' in `UnholdableKinds': an option cannot be of type `std::vector<std::string>'"},
  };
  // One parser serves all cases: since none of them adds a command, no case can disturb the next.
  for (const Case& c : cases) {
    Error err = c.add();
    const auto* e = err.As<CommandLineError>();
    // Stops the test when the error has another type, before e is dereferenced.
    ASSERT_NE(e, nullptr) << c.message;
    EXPECT_EQ(e->kind(), c.kind) << c.message;
    EXPECT_EQ(err.message(), c.message);
  }
}

TEST_F(Declarations, OneCharacterIsOneCodePoint) {
  // The accented letter takes two bytes in UTF-8, so a limit counted in bytes would refuse it just
  // like `xy'.
  struct Accented {
    std::string X;
    static Declaration declaration() { return Declare<Accented>(Field("X", &Accented::X, R"(short:"é")")); }
  } record;
  EXPECT_FALSE(add(&record));
  EXPECT_NE(parser.Root().Commands().back()->FindShort("é"), nullptr);
}

// Groups: titled embedded records and record fields become sub-groups in
// field order; untitled ones join the enclosing group; namespaces prefix.
struct Leaf {
  // Used twice inside Middle under different namespaces, so one declaration yields both
  // out.in.value and out.deep.value.
  std::string Value;
  static Declaration declaration() {
    return Declare<Leaf>(Field("Value", &Leaf::Value, R"(long:"value" env:"VALUE" description:"leaf")"));
  }
};
// Holds Leaf as a base and again as a member. The base has no title, so its option joins Middle's
// own group; the member has one and opens a sub-group.
struct Middle : Leaf {
  Leaf Titled;
  int32_t Count = 0;
  static Declaration declaration() {
    return Declare<Middle>(Embed<Leaf>(R"(namespace:"in" env-namespace:"IN")"),
                           Field("Count", &Middle::Count, R"(long:"count")"),
                           Field("Titled", &Middle::Titled, R"(group:"Inner Group" namespace:"deep")"));
  }
};
struct Top {
  Middle Mid;
  std::string Own;
  // Has a usable long name, so only the NonPublic mark can keep it from becoming an option.
  std::string hidden;
  static Declaration declaration() {
    return Declare<Top>(Field("Own", &Top::Own, R"(long:"own")"),
                        Field("Mid", &Top::Mid, R"(group:"Middle Group" namespace:"out" env-namespace:"OUT")"),
                        Field("hidden", &Top::hidden, R"(long:"hidden")").NonPublic());
  }
};

TEST_F(Declarations, GroupsNestInFieldOrderAndNamespacesJoinWithTheirSeparators) {
  Top top;
  ASSERT_FALSE(add(&top));
  const Command& entry = *parser.Root().Commands().back();
  const Group& main = entry.Options();
  // Just Own: Mid has a title and becomes a sub-group, and hidden is left out.
  ASSERT_EQ(main.options.size(), 1u);
  EXPECT_EQ(main.options[0]->longName, "own");
  ASSERT_EQ(main.groups.size(), 1u);
  const Group& middle = *main.groups[0];
  EXPECT_EQ(middle.title, "Middle Group");
  ASSERT_EQ(middle.options.size(), 2u);
  EXPECT_EQ(middle.options[0]->longName, "out.in.value");
  // Traced outward in: Mid gives OUT, the embedded Leaf gives IN and the field gives VALUE, joined
  // by "_", where long names are joined by ".".
  EXPECT_EQ(middle.options[0]->env, "OUT_IN_VALUE");
  EXPECT_EQ(middle.options[1]->longName, "out.count");
  // The option's type name is "int32", while the message for a default that does not convert calls
  // the same type `int'.
  EXPECT_EQ(middle.options[1]->typeName, "int32");
  ASSERT_EQ(middle.groups.size(), 1u);
  EXPECT_EQ(middle.groups[0]->title, "Inner Group");
  ASSERT_EQ(middle.groups[0]->options.size(), 1u);
  EXPECT_EQ(middle.groups[0]->options[0]->longName, "out.deep.value");
  // Titled sets a namespace but no env-namespace, so only Mid's OUT goes before VALUE.
  EXPECT_EQ(middle.groups[0]->options[0]->env, "OUT_VALUE");
  EXPECT_EQ(entry.FindLong("hidden"), nullptr) << "non-public fields are no options";

  // Set after registration and still seen, so the environment is read at parse time.
  io.env = {{"OUT_IN_VALUE", "from env"}};
  // The word -7 follows an option that needs a value, so it must be taken as that value and not as
  // an option of its own.
  ASSERT_FALSE(parser.Parse({"cmd", "--out.deep.value=x", "--out.count", "-7"}).error());
  EXPECT_EQ(top.Mid.Titled.Value, "x");
  // No argument names out.in.value, so its environment variable supplies the value.
  EXPECT_EQ(top.Mid.Value, "from env");
  EXPECT_EQ(top.Mid.Count, -7);
}

TEST_F(Declarations, TheBasicSleepCommandHasItsGroups) {
  // This program brings its own parser; of the fixture, only io is used.
  testing::BasicProgram program(io.Io());
  // Held by reference, so groups added by the later parses show up through main.
  const Group& main = program.sleep->Options();
  ASSERT_EQ(main.options.size(), 1u);
  EXPECT_EQ(main.options[0]->longName, "duration");
  ASSERT_EQ(main.groups.size(), 2u);
  EXPECT_EQ(main.groups[0]->title, "Log Options");
  EXPECT_EQ(main.groups[0]->options.size(), 4u);
  EXPECT_EQ(main.groups[1]->title, "Profiler Options");
  EXPECT_EQ(main.groups[1]->options.size(), 5u);
  EXPECT_TRUE(program.sleep->HasOwnOptions());
  EXPECT_FALSE(program.version->HasOwnOptions());

  // The parses fail (no command word); they are here for the help group.
  (void)program.parser.Parse({});
  ASSERT_EQ(main.groups.size(), 3u) << "the help group is added when parsing starts";
  EXPECT_EQ(main.groups[2]->title, "Help Options");
  (void)program.parser.Parse({});
  EXPECT_EQ(main.groups.size(), 3u) << "once";
  // Asked again after parsing, because help options must not count as the command's own.
  EXPECT_FALSE(program.version->HasOwnOptions());
}

TEST_F(Declarations, TheLaterOfTwoCommandsWithOneNameIsSelected) {
  Plain first, second;
  Command* a = parser.Root().AddCommand("same", "", "", &first).value();
  Command* b = parser.Root().AddCommand("same", "", "", &second).value();
  // The name index holds the last registration, so the first command can no longer be selected by
  // its word.
  EXPECT_EQ(parser.Root().FindCommand("same"), b);
  // Both commands stay listed. Their names compare equal, so a stable order has to keep a before
  // b.
  EXPECT_EQ(parser.Root().SortedCommands(), (std::vector<const Command*>{a, b}));
}

}  // namespace
}  // namespace cliframe::flags
