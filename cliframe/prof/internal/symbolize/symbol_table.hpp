// Do not depend on directly: the symbols of one module sorted by address,
// so that finding the one that holds an address is a binary search rather
// than a walk of the whole symbol table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cliframe::prof::internal {

// A symbol of a module (a function, a data object, a label), at its
// address in this process.
struct ElfSymbol {
  uintptr_t start;
  uintptr_t size;     // 0: the symbol does not say where it ends
  int type;           // STT_FUNC, STT_GNU_IFUNC, STT_OBJECT, ...
  int binding;        // STB_GLOBAL, STB_WEAK or STB_LOCAL
  const char* name;   // mangled; owned by whoever read the symbol table

  // Whether the symbol is code: a function or an indirect function.
  bool IsFunction() const;
};

class SymbolTable {
 public:
  // Sorts symbols by address. Of several at one address, a sized one wins
  // over one without a size, then a function over other kinds, then a
  // global one over a weak one over a local one, then the first given.
  explicit SymbolTable(std::vector<ElfSymbol> symbols);

  // The symbol that holds address: the sized symbol whose range holds it,
  // else the nearest symbol without a size below it when no sized symbol
  // lies between. None when no symbol holds it.
  std::optional<ElfSymbol> Find(uintptr_t address) const;

 private:
  std::vector<ElfSymbol> symbols_;  // one per address, ascending
};

}  // namespace cliframe::prof::internal
