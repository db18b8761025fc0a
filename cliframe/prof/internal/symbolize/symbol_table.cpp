/*
 * Answers which symbol holds an address from a sorted vector with one symbol per start address.
 * The constructor sorts and settles ties through better; Find then does a binary search and a
 * short walk back for enclosing symbols. Names stay borrowed pointers, so their owner must outlive
 * the table.
 */
#include "cliframe/prof/internal/symbolize/symbol_table.hpp"

#include <elf.h>

#include <algorithm>

#include "cliframe/base/stable_order.hpp"

namespace cliframe::prof::internal {

namespace {

int bindingRank(int binding) {
  switch (binding) {
    case STB_GLOBAL: return 0;
    case STB_WEAK: return 1;
    default: return 2;
  }
}

// Whether a is the better of two symbols at one address.
bool better(const ElfSymbol& a, const ElfSymbol& b) {
  // Equal candidates give false, so with the stable order the first one given stays.
  if ((a.size != 0) != (b.size != 0)) return a.size != 0;
  if (a.IsFunction() != b.IsFunction()) return a.IsFunction();
  return bindingRank(a.binding) < bindingRank(b.binding);
}

// How far back Find looks for a sized symbol that encloses a smaller one:
// a function's own local symbols are few.
constexpr size_t kEnclosingReach = 8;

}  // namespace

bool ElfSymbol::IsFunction() const { return type == STT_FUNC || type == STT_GNU_IFUNC; }

SymbolTable::SymbolTable(std::vector<ElfSymbol> symbols) {
  std::vector<size_t> order =
      StableOrder(symbols, [](const ElfSymbol& a, const ElfSymbol& b) { return a.start < b.start; });
  for (size_t i : order) {
    const ElfSymbol& symbol = symbols[i];
    if (!symbols_.empty() && symbols_.back().start == symbol.start) {
      if (better(symbol, symbols_.back())) symbols_.back() = symbol;
      continue;
    }
    symbols_.push_back(symbol);
  }
}

std::optional<ElfSymbol> SymbolTable::Find(uintptr_t address) const {
  size_t above = size_t(std::upper_bound(symbols_.begin(), symbols_.end(), address,
                                         [](uintptr_t a, const ElfSymbol& s) { return a < s.start; }) -
                        symbols_.begin());
  if (above == 0) return std::nullopt;
  const ElfSymbol& nearest = symbols_[above - 1];
  // A nearest symbol without a size ends the search, even if an earlier sized one also spans the
  // address.
  if (nearest.size == 0) return nearest;
  for (size_t i = above; i > 0 && above - i < kEnclosingReach; --i) {
    const ElfSymbol& s = symbols_[i - 1];
    // The subtraction cannot wrap, as these symbols start at or below address. With outer at
    // 0x2000 (size 0x40) and inner at 0x2010 (size 8), 0x2018 fails inner (8 < 8) and matches
    // outer (0x18 < 0x40).
    if (s.size != 0 && address - s.start < s.size) return s;
  }
  return std::nullopt;
}

}  // namespace cliframe::prof::internal
