/*
 * Declares two small records, one embedding and also holding the other, and checks the member
 * list, kinds, type names and addresses that their declarations yield. Most tests go through
 * DeclarationOf, which builds each description on first use and then hands out the same object.
 * The last test leaves declarations aside and compares the two ways of obtaining a type's name.
 * Members are picked by position, so the order of entries in Outer's declaration is part of what
 * the tests rely on.
 */
#include "cliframe/base/declaration.hpp"

#include <gtest/gtest.h>

namespace cliframe {
namespace {

struct Inner {
  std::string Name;
  static auto declaration() { return Declare<Inner>(Field("Name", &Inner::Name, R"(long:"name")")); }
};

namespace deep {
// Inner occurs twice in this record, as base and as the member Nested, so the embedded and the
// field form of one record type can be compared side by side.
struct Outer : Inner {
  bool Flag{};
  int64_t Count{};
  int32_t Small{};
  uint16_t Port{};
  double Ratio{};
  Duration Wait{};
  Inner Nested;
  std::vector<int> List;
  std::string hidden;
  // Positions matter: 0 is the base, 2 Count, 7 Nested and 9 hidden. Inserting an entry earlier
  // shifts the indices used below as well as the want table.
  static auto declaration() {
    return Declare<Outer>(Embed<Inner>(R"(group:"Inner")"), Field("Flag", &Outer::Flag), Field("Count", &Outer::Count),
                          Field("Small", &Outer::Small), Field("Port", &Outer::Port), Field("Ratio", &Outer::Ratio),
                          Field("Wait", &Outer::Wait), Field("Nested", &Outer::Nested), Field("List", &Outer::List),
                          Field("hidden", &Outer::hidden).NonPublic());
  }
};
}  // namespace deep

TEST(Declaration, ListsMembersInOrderWithKindsAndNames) {
  const Declaration& d = DeclarationOf<deep::Outer>();
  EXPECT_EQ(d.name, "Outer");
  struct Want {
    const char* name;
    bool embedded;
    FieldKind kind;
    const char* typeName;
  } want[] = {
      {"Inner", true, FieldKind::Record, "Inner"},   {"Flag", false, FieldKind::Bool, "bool"},
      {"Count", false, FieldKind::Int, "int"},       {"Small", false, FieldKind::Int, "int32"},
      {"Port", false, FieldKind::Uint, "uint16"},    {"Ratio", false, FieldKind::Float, "float64"},
      {"Wait", false, FieldKind::Duration, "duration"}, {"Nested", false, FieldKind::Record, "Inner"},
      {"List", false, FieldKind::Other, "slice"},    {"hidden", false, FieldKind::String, "string"},
  };
  // Must stop the test on a mismatch, because the loop indexes want by positions taken from
  // d.members.
  ASSERT_EQ(d.members.size(), std::size(want));
  for (size_t i = 0; i < d.members.size(); ++i) {
    EXPECT_EQ(d.members[i].name, want[i].name);
    EXPECT_EQ(d.members[i].embedded, want[i].embedded) << want[i].name;
    EXPECT_EQ(d.members[i].kind, want[i].kind) << want[i].name;
    EXPECT_EQ(d.members[i].typeName, want[i].typeName) << want[i].name;
  }
  EXPECT_EQ(d.members[0].attributes, R"(group:"Inner")");
  EXPECT_TRUE(d.members[9].nonPublic);
  // Comparing addresses works because DeclarationOf keeps one static object per type, so the
  // base's record() and a direct call reach the same one.
  EXPECT_EQ(d.members[0].record(), &DeclarationOf<Inner>());
}

TEST(Declaration, AddressesReachTheMembersOfAnObject) {
  deep::Outer o;
  const Declaration& d = DeclarationOf<deep::Outer>();
  // The stored function converts to Inner* before erasing the type to void*, so casting back to
  // exactly Inner* is valid.
  auto* base = static_cast<Inner*>(d.members[0].address(&o));
  EXPECT_EQ(base, static_cast<Inner*>(&o));
  *static_cast<int64_t*>(d.members[2].address(&o)) = 42;
  EXPECT_EQ(o.Count, 42);
  // Two hops: the address of Nested becomes the owner passed to Inner's own member entry, which
  // then yields Name inside the nested object.
  auto* nested = d.members[7].address(&o);
  *static_cast<std::string*>(d.members[7].record()->members[0].address(nested)) = "n";
  EXPECT_EQ(o.Nested.Name, "n");
}

TEST(Declaration, KindNamesOfValuesThatAreNoRecords) {
  EXPECT_EQ(KindName<int64_t>(), "int");
  // The width comes from sizeof: 4 bytes give 32 bits and "int32", while only the 64-bit signed
  // type is plain "int".
  EXPECT_EQ(KindName<int>(), "int32");
  EXPECT_EQ(KindName<std::string>(), "string");
  EXPECT_EQ(KindName<std::vector<int>>(), "slice");
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_EQ((KindName<std::map<int, int>>()), "map");
  EXPECT_EQ(KindName<std::function<void()>>(), "func");
  EXPECT_EQ(KindName<int*>(), "ptr");
  EXPECT_EQ(KindName<Inner>(), "struct");
  // Without a declaration() member, DeclarationOf takes its other branch and builds a description
  // with no members.
  struct Undeclared {};
  EXPECT_TRUE(DeclarationOf<Undeclared>().members.empty());
}

template <class T>
struct Box {
  struct In {};
};

// Names read at compile time must be the demangler's, and where they cannot
// be read (templates, lambdas) the demangler answers.
TEST(Declaration, TypeNamesAreTheDemangledUnqualifiedNames) {
  struct Local {};
  auto lambda = [] {};
  struct Case {
    std::string fast, demangled;
  } cases[] = {
      {internal::UnqualifiedNameOf<deep::Outer>(), internal::UnqualifiedName(typeid(deep::Outer))},
      {internal::UnqualifiedNameOf<Inner>(), internal::UnqualifiedName(typeid(Inner))},  // in an anonymous namespace
      {internal::UnqualifiedNameOf<Local>(), internal::UnqualifiedName(typeid(Local))},
      {internal::UnqualifiedNameOf<Box<std::string>>(), internal::UnqualifiedName(typeid(Box<std::string>))},
      {internal::UnqualifiedNameOf<Box<int>::In>(), internal::UnqualifiedName(typeid(Box<int>::In))},
      {internal::UnqualifiedNameOf<decltype(lambda)>(), internal::UnqualifiedName(typeid(lambda))},
      {internal::UnqualifiedNameOf<const Inner>(), internal::UnqualifiedName(typeid(const Inner))},
  };
  // Literal names pin the result, since the loop below would also pass if both sides agreed on a
  // wrong name.
  EXPECT_EQ(cases[0].fast, "Outer");
  EXPECT_EQ(cases[2].fast, "Local");
  for (const Case& c : cases) EXPECT_EQ(c.fast, c.demangled);
  EXPECT_FALSE(internal::PlainNameOf<deep::Outer>().empty());
  EXPECT_FALSE(internal::PlainNameOf<Local>().empty());
  EXPECT_TRUE(internal::PlainNameOf<Box<std::string>>().empty());
  EXPECT_TRUE(internal::PlainNameOf<decltype(lambda)>().empty());
}

}  // namespace
}  // namespace cliframe
