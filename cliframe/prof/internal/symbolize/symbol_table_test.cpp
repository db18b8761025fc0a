#include "cliframe/prof/internal/symbolize/symbol_table.hpp"

#include <elf.h>
#include <gtest/gtest.h>

#include <string>

namespace cliframe::prof::internal {
namespace {

std::string found(const SymbolTable& table, uintptr_t address) {
  std::optional<ElfSymbol> fn = table.Find(address);
  return fn ? fn->name : "none";
}

TEST(SymbolTableTest, FindsTheFunctionThatHoldsAnAddress) {
  // Given out of order, with aliases at one address, a function without a
  // size, a small one inside a larger one, and a data object that ends
  // the reach of the sizeless one before it.
  SymbolTable table({
      {0x3000, 0, STT_FUNC, STB_LOCAL, "sizeless"},
      {0x1000, 0x100, STT_FUNC, STB_LOCAL, "local_alias"},
      {0x1000, 0x100, STT_FUNC, STB_GLOBAL, "global"},
      {0x1000, 0x100, STT_FUNC, STB_WEAK, "weak_alias"},
      {0x1000, 0x100, STT_NOTYPE, STB_GLOBAL, "label"},
      {0x2000, 0x40, STT_FUNC, STB_GLOBAL, "outer"},
      {0x2010, 0x8, STT_FUNC, STB_LOCAL, "inner"},
      {0x4000, 0, STT_FUNC, STB_GLOBAL, "unsized_alias"},
      {0x4000, 0x10, STT_FUNC, STB_LOCAL, "sized_alias"},
      {0x5000, 0x20, STT_OBJECT, STB_GLOBAL, "data"},
      {0x4800, 0, STT_FUNC, STB_GLOBAL, "before_data"},
  });
  struct Case {
    uintptr_t address;
    const char* name;
  } cases[] = {
      {0x0fff, "none"},       {0x1000, "global"},      {0x10ff, "global"}, {0x1100, "none"},
      {0x2000, "outer"},      {0x2010, "inner"},       {0x2017, "inner"},  {0x2018, "outer"},
      {0x203f, "outer"},      {0x2040, "none"},        {0x3000, "sizeless"}, {0x3fff, "sizeless"},
      {0x4000, "sized_alias"}, {0x4010, "none"},     {0x4fff, "before_data"}, {0x5008, "data"},
      {0x5020, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(found(table, c.address), c.name) << std::hex << c.address;
}

TEST(SymbolTableTest, AnEmptyTableHoldsNothing) {
  EXPECT_EQ(found(SymbolTable({}), 0x1000), "none");
}

}  // namespace
}  // namespace cliframe::prof::internal
