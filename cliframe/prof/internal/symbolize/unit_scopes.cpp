/*
 * Answers which functions, inlined ones included, cover an address, without walking the unit's
 * whole tree for each one. The constructor reads the top entries and sorts a copy of their ranges
 * by address. FunctionsAt searches that copy, then goes down one level at a time, reading an
 * entry's children when an address first leads into it. Scopes and ranges sit in two growing
 * vectors and refer to each other by index, so growth leaves those links intact.
 */
#include "cliframe/prof/internal/symbolize/unit_scopes.hpp"

#include <dwarf.h>

#include <algorithm>

namespace cliframe::prof::internal {

namespace {

// What the index holds for one unit, and how deep and how many ranges it
// follows: a malformed tree can claim any number, and the unit's size is
// what a real one is bounded by.
constexpr size_t kMaxScopes = size_t(1) << 20;
constexpr size_t kMaxRanges = size_t(1) << 21;
constexpr int32_t kMaxDepth = 256;

// The entries whose children can hold code. libdw looks for an address in
// these and in no other.
bool mayHoldScopes(int tag) {
  switch (tag) {
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine:
    case DW_TAG_entry_point:
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block:
    case DW_TAG_with_stmt:
      return true;
    default:
      return false;
  }
}

}  // namespace

UnitScopes::UnitScopes(const ScopeReading& dw, Dwarf_Die* unit) : dw_(dw) {
  topCount_ = readChildren(unit, 1);
  for (int32_t i = 0; i < topCount_; ++i) {
    const Scope& scope = scopes_[i];
    for (int32_t r = 0; r < scope.rangeCount; ++r) topByAddress_.push_back(ranges_[scope.firstRange + r]);
  }
  std::sort(topByAddress_.begin(), topByAddress_.end(), [](const Range& a, const Range& b) {
    return a.low != b.low ? a.low < b.low : a.scope < b.scope;
  });
  Dwarf_Addr highest = 0;
  highestEndSoFar_.reserve(topByAddress_.size());
  for (const Range& range : topByAddress_) {
    highest = std::max(highest, range.high);
    highestEndSoFar_.push_back(highest);
  }
}

// Reads one level without descending, so siblings lie side by side in scopes_ and a first index
// with a count describes them. An entry with no non-empty range gets no scope, and nothing below
// it is read.
int32_t UnitScopes::readChildren(Dwarf_Die* parent, int32_t depth) {
  int32_t count = 0;
  Dwarf_Die child;
  if (dw_.child(parent, &child) != 0) return 0;
  while (scopes_.size() < kMaxScopes) {
    Dwarf_Addr base = 0;
    Dwarf_Addr low = 0;
    Dwarf_Addr high = 0;
    auto first = int32_t(ranges_.size());
    ptrdiff_t offset = 0;
    while (ranges_.size() < kMaxRanges && (offset = dw_.ranges(&child, offset, &base, &low, &high)) > 0) {
      // The scope is pushed only after its ranges, so scopes_.size() is already the index it will
      // get.
      if (low < high) ranges_.push_back({low, high, int32_t(scopes_.size())});
    }
    if (auto rangeCount = int32_t(ranges_.size()) - first; rangeCount > 0) {
      scopes_.push_back({child, dw_.tag(&child), first, rangeCount, -1, 0, depth});
      ++count;
    }
    // A sibling is further on in the section: one that is not was written
    // to make the walk go round.
    const void* at = child.addr;
    if (dw_.siblingOf(&child, &child) != 0 || child.addr <= at) break;
  }
  return count;
}

bool UnitScopes::holds(const Scope& scope, Dwarf_Addr address) const {
  for (int32_t r = 0; r < scope.rangeCount; ++r) {
    const Range& range = ranges_[scope.firstRange + r];
    if (range.low <= address && address < range.high) return true;
  }
  return false;
}

// Walks back from the last range starting at or before address until no earlier one reaches past
// it. With [0x10,0x50) of scope 0 and [0x20,0x30) of scope 1, address 0x40 fails the second range
// but goes on to find scope 0, as the highest end is still 0x50.
int32_t UnitScopes::topScopeAt(Dwarf_Addr address) const {
  auto after = std::upper_bound(topByAddress_.begin(), topByAddress_.end(), address,
                                [](Dwarf_Addr a, const Range& range) { return a < range.low; });
  int32_t found = -1;
  for (auto i = after - topByAddress_.begin(); i-- > 0 && highestEndSoFar_[i] > address;) {
    const Range& range = topByAddress_[i];
    if (address < range.high && (found < 0 || range.scope < found)) found = range.scope;
  }
  return found;
}

std::vector<Dwarf_Die> UnitScopes::FunctionsAt(Dwarf_Addr address) {
  std::vector<int32_t> path;
  for (int32_t at = topScopeAt(address); at >= 0;) {
    path.push_back(at);
    Scope& scope = scopes_[at];
    if (!mayHoldScopes(scope.tag) || scope.depth >= kMaxDepth) break;
    if (scope.firstChild < 0) {
      Dwarf_Die die = scope.die;
      auto first = int32_t(scopes_.size());
      int32_t count = readChildren(&die, scope.depth + 1);
      // Set even when no child was kept, so a childless entry is not read again.
      scopes_[at].firstChild = first;  // scope moved if the vector grew
      scopes_[at].childCount = count;
    }
    const Scope& outer = scopes_[at];
    at = -1;
    for (int32_t c = outer.firstChild; c < outer.firstChild + outer.childCount; ++c) {
      if (holds(scopes_[c], address)) {
        at = c;
        break;
      }
    }
  }
  std::vector<Dwarf_Die> functions;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Scope& scope = scopes_[*it];
    if (scope.tag != DW_TAG_inlined_subroutine && scope.tag != DW_TAG_subprogram) continue;
    functions.push_back(scope.die);
    // Enclosing subprograms are left out: the code belongs to the innermost one.
    if (scope.tag == DW_TAG_subprogram) break;
  }
  return functions;
}

size_t UnitScopes::MemoryBytes() const {
  // Counts capacity, not size, since spare room is allocated too.
  return sizeof(*this) + scopes_.capacity() * sizeof(Scope) + ranges_.capacity() * sizeof(Range) +
         topByAddress_.capacity() * sizeof(Range) + highestEndSoFar_.capacity() * sizeof(Dwarf_Addr);
}

}  // namespace cliframe::prof::internal
