// Do not depend on directly: the scopes with code of one compilation unit
// (functions, the functions inlined into them, the blocks between), read
// from its debug information once and kept for the addresses that follow,
// so that finding the functions at an address is a search, not a walk of
// the unit's whole tree for each address.
#pragma once

#include <elfutils/libdw.h>

#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

// The libdw functions the index reads with.
struct ScopeReading {
  decltype(&dwarf_child) child;
  decltype(&dwarf_siblingof) siblingOf;
  decltype(&dwarf_tag) tag;
  decltype(&dwarf_ranges) ranges;
};

class UnitScopes {
 public:
  // Reads the entries at the top of unit (a compilation unit's entry) and
  // their ranges; what lies inside an entry is read when an address first
  // leads into it. The functions and unit must outlive the index. Entries
  // libdw cannot read end the level they are on; the index is never wrong
  // for what it did read. Not thread-safe: use it under the session that
  // lent unit.
  UnitScopes(const ScopeReading& dw, Dwarf_Die* unit);

  // The functions at address (as the unit's debug information writes
  // addresses), innermost first: each DW_TAG_inlined_subroutine, then the
  // DW_TAG_subprogram it was all inlined into. The scope that holds
  // address is found as libdw's dwarf_getscopes finds it: at each level
  // the first entry whose ranges hold it. Empty when no function holds it;
  // without the subprogram at the end when the tree has none around the
  // inlined ones (malformed) or it lies past the depth the index follows.
  std::vector<Dwarf_Die> FunctionsAt(Dwarf_Addr address);

  // The bytes the index holds now; it grows as addresses lead into entries
  // not read yet.
  size_t MemoryBytes() const;

 private:
  struct Range {
    Dwarf_Addr low;
    Dwarf_Addr high;  // one past the end
    int32_t scope;    // index into scopes_
  };
  struct Scope {
    Dwarf_Die die;
    int tag;
    int32_t firstRange;  // into ranges_
    int32_t rangeCount;
    int32_t firstChild = -1;  // into scopes_; -1: not read yet
    int32_t childCount = 0;
    int32_t depth;  // 1 for an entry at the top of the unit
  };

  // Appends the entries below parent that have ranges, in their order;
  // returns how many.
  int32_t readChildren(Dwarf_Die* parent, int32_t depth);
  bool holds(const Scope& scope, Dwarf_Addr address) const;
  // The first of the top entries that holds address, or -1.
  int32_t topScopeAt(Dwarf_Addr address) const;

  const ScopeReading& dw_;
  std::vector<Scope> scopes_;
  std::vector<Range> ranges_;
  int32_t topCount_ = 0;
  // The top entries' ranges by low address, and for each position the
  // highest end among it and those before it, which bounds the search
  // back for ranges that overlap.
  std::vector<Range> topByAddress_;
  std::vector<Dwarf_Addr> highestEndSoFar_;
};

}  // namespace cliframe::prof::internal
