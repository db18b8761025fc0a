/*
 * Checks the scope index against real debug information: that of this test binary, read through
 * the process's libdw session. A small chain of functions, two of them forced inline, yields a
 * code address whose nesting is known. withUnitAt finds the unit that holds it and lends the unit
 * to a test body. One test checks the names and order at that address, the other compares the
 * index with libdw's own walks at addresses across the unit's code.
 */
#include "cliframe/prof/internal/symbolize/unit_scopes.hpp"

#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "cliframe/prof/internal/library.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"

namespace cliframe::prof::internal {
namespace {

// Has to stay a real call: its return address is then a place in the code of outerForScopes,
// inside both inlined bodies.
[[gnu::noinline]] uintptr_t returnAddressForScopes() {
  auto address = uintptr_t(__builtin_return_address(0));
  asm volatile("" ::: "memory");  // no tail call
  return address;
}

[[gnu::always_inline]] inline uintptr_t innerInlinedForScopes() {
  uintptr_t address = returnAddressForScopes();
  // Work left after the call keeps it from becoming a tail call, which would make the return
  // address one in the caller of outerForScopes.
  asm volatile("" ::: "memory");
  return address;
}

[[gnu::always_inline]] inline uintptr_t middleInlinedForScopes() {
  uintptr_t address = innerInlinedForScopes();
  asm volatile("" ::: "memory");
  return address;
}

[[gnu::noinline]] uintptr_t outerForScopes() {
  uintptr_t address = middleInlinedForScopes();
  asm volatile("" ::: "memory");
  return address;
}

// libdw's functions as the symbolizer's session lends them.
struct Dw {
  ScopeReading scopes;
  decltype(&dwfl_addrmodule) addrModule;
  decltype(&dwfl_module_addrdie) addrDie;
  decltype(&dwarf_getscopes) getScopes;
  decltype(&dwarf_getscopes_die) getScopesDie;
  decltype(&dwarf_attr_integrate) attrIntegrate;
  decltype(&dwarf_formstring) formString;
  decltype(&dwarf_dieoffset) dieOffset;
};

// Runs body with the index of the unit that holds address and the
// address as that unit writes it.
void withUnitAt(uintptr_t address, const std::function<void(const Dw&, Dwarf_Die*, Dwarf_Addr)>& body) {
  // A failed ASSERT in here leaves only this lambda, so body is not run, while loaded still comes
  // back true. The session's lock is held throughout, and dw outlives body, which matters because
  // UnitScopes keeps a reference to dw.scopes.
  bool loaded = WithSymbolizerSession([&](const SymbolizerSession& session) {
    Dw dw{};
    std::string error;
    ASSERT_TRUE(FindSymbol(session.libdw(), "dwarf_child", &dw.scopes.child, &error) &&
                FindSymbol(session.libdw(), "dwarf_siblingof", &dw.scopes.siblingOf, &error) &&
                FindSymbol(session.libdw(), "dwarf_tag", &dw.scopes.tag, &error) &&
                FindSymbol(session.libdw(), "dwarf_ranges", &dw.scopes.ranges, &error) &&
                FindSymbol(session.libdw(), "dwfl_addrmodule", &dw.addrModule, &error) &&
                FindSymbol(session.libdw(), "dwfl_module_addrdie", &dw.addrDie, &error) &&
                FindSymbol(session.libdw(), "dwarf_getscopes", &dw.getScopes, &error) &&
                FindSymbol(session.libdw(), "dwarf_getscopes_die", &dw.getScopesDie, &error) &&
                FindSymbol(session.libdw(), "dwarf_attr_integrate", &dw.attrIntegrate, &error) &&
                FindSymbol(session.libdw(), "dwarf_formstring", &dw.formString, &error) &&
                FindSymbol(session.libdw(), "dwarf_dieoffset", &dw.dieOffset, &error))
        << error;
    Dwfl_Module* module = dw.addrModule(session.dwfl(), address);
    ASSERT_NE(module, nullptr);
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dw.addrDie(module, address, &bias);
    ASSERT_NE(unit, nullptr) << "the test binary is built with debug information";
    // The unit writes addresses as linked, while the process runs them shifted by bias: with a
    // bias of 0x555555554000, 0x555555555234 becomes 0x1234.
    body(dw, unit, address - bias);
  });
  ASSERT_TRUE(loaded);
}

std::string nameOf(const Dw& dw, Dwarf_Die die) {
  Dwarf_Attribute attribute;
  // An inlined entry normally has no name of its own; the integrating lookup follows its reference
  // to the abstract function that has it.
  Dwarf_Attribute* a = dw.attrIntegrate(&die, DW_AT_name, &attribute);
  const char* name = a != nullptr ? dw.formString(a) : nullptr;
  return name != nullptr ? name : "";
}

// What libdw's own walks of the unit give at address: from the innermost
// scope out through its parents, the functions up to the first
// subprogram, as offsets of their entries.
std::vector<Dwarf_Off> walkedFunctions(const Dw& dw, Dwarf_Die* unit, Dwarf_Addr address) {
  std::vector<Dwarf_Off> offsets;
  Dwarf_Die* scopes = nullptr;
  int count = dw.getScopes(unit, address, &scopes);
  if (count <= 0) return offsets;
  // Only the innermost scope is taken from this walk: past an inlined entry, dwarf_getscopes goes
  // on through the scopes around the function's definition, not those it was inlined into. The
  // second walk, from that entry, gives the real parents. The entry is copied because the array is
  // freed first.
  Dwarf_Die innermost = scopes[0];
  std::free(scopes);
  // Keeps the last free harmless if the second walk fails and sets no array.
  scopes = nullptr;
  count = dw.getScopesDie(&innermost, &scopes);
  for (int i = 0; i < count; ++i) {
    int tag = dw.scopes.tag(&scopes[i]);
    if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_subprogram) continue;
    offsets.push_back(dw.dieOffset(&scopes[i]));
    if (tag == DW_TAG_subprogram) break;
  }
  std::free(scopes);
  return offsets;
}

#if defined(__clang__)
// A macro, because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself.
#define SKIP_WITHOUT_GCC_SCOPES() GTEST_SKIP() << "libdw 0.188 misreads the scopes clang 19 writes"
#else
#define SKIP_WITHOUT_GCC_SCOPES() (void)0
#endif

TEST(UnitScopesTest, InlinedFunctionsComeInnermostFirstThenTheSubprogram) {
  SKIP_WITHOUT_GCC_SCOPES();
  // The return address is the first byte after the call and may already lie outside the innermost
  // inlined range; one byte less is still within the call.
  uintptr_t address = outerForScopes() - 1;  // the call instruction
  withUnitAt(address, [](const Dw& dw, Dwarf_Die* unit, Dwarf_Addr unitAddress) {
    UnitScopes index(dw.scopes, unit);
    std::vector<Dwarf_Die> functions = index.FunctionsAt(unitAddress);
    // Fatal, so that the indexing below stays in bounds.
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(dw.scopes.tag(&functions[0]), DW_TAG_inlined_subroutine);
    EXPECT_EQ(nameOf(dw, functions[0]), "innerInlinedForScopes");
    EXPECT_EQ(dw.scopes.tag(&functions[1]), DW_TAG_inlined_subroutine);
    EXPECT_EQ(nameOf(dw, functions[1]), "middleInlinedForScopes");
    EXPECT_EQ(dw.scopes.tag(&functions[2]), DW_TAG_subprogram);
    EXPECT_EQ(nameOf(dw, functions[2]), "outerForScopes");
  });
}

TEST(UnitScopesTest, AgreesWithLibdwsWalkAtEveryAddressOfTheUnit) {
  SKIP_WITHOUT_GCC_SCOPES();
  uintptr_t address = outerForScopes() - 1;
  withUnitAt(address, [](const Dw& dw, Dwarf_Die* unit, Dwarf_Addr unitAddress) {
    Dwarf_Addr base = 0;
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> unitRanges;
    for (ptrdiff_t offset = 0; (offset = dw.scopes.ranges(unit, offset, &base, &low, &high)) > 0;) {
      unitRanges.emplace_back(low, high);
    }
    ASSERT_FALSE(unitRanges.empty());
    // One index serves all the addresses, so later lookups also exercise children kept from
    // earlier ones.
    UnitScopes index(dw.scopes, unit);
    auto indexed = [&](Dwarf_Addr at) {
      std::vector<Dwarf_Off> offsets;
      // Entries are compared by their offset in the debug information, which identifies each one.
      for (Dwarf_Die die : index.FunctionsAt(at)) offsets.push_back(dw.dieOffset(&die));
      return offsets;
    };
    std::vector<Dwarf_Off> atCall = indexed(unitAddress);
    EXPECT_EQ(atCall.size(), 3u);
    EXPECT_EQ(atCall, walkedFunctions(dw, unit, unitAddress));
    // Bytes spread over the unit's code, every one near the edges of its
    // ranges, and the first past each.
    int compared = 0;
    int inlined = 0;
    for (auto [from, to] : unitRanges) {
      for (Dwarf_Addr at = from; at <= to; at += (at - from < 4 || to - at < 4) ? 1 : 61) {
        std::vector<Dwarf_Off> got = indexed(at);
        ASSERT_EQ(got, walkedFunctions(dw, unit, at)) << "at unit address 0x" << std::hex << at;
        ++compared;
        // The list ends at the first subprogram, so more than one function means at least one was
        // inlined: a size of 3 adds 1, a size of 1 adds 0.
        inlined += got.size() > 1;
      }
    }
    // Two empty lists agree as well, so these floors keep the test from passing without having
    // compared much.
    EXPECT_GT(compared, 300);
    EXPECT_GT(inlined, 10) << "even unoptimised, the standard library's always-inlined functions";
  });
}

}  // namespace
}  // namespace cliframe::prof::internal
