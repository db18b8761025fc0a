// Do not depend on directly: the stubs of a module's procedure linkage
// table, which no symbol covers, named after the function each one jumps
// to ("puts@plt"), as the relocation of the slot it jumps through says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cliframe/prof/internal/symbolize/libdw.hpp"

namespace cliframe::prof::internal {

// One stub, at its address in the file.
struct PltStub {
  uintptr_t address;
  uintptr_t size;
  std::string name;  // the target's symbol, mangled, with "@plt" after it
};

// The stubs of elf's x86-64 .plt, .plt.sec and .plt.got sections: each
// entry that jumps through a slot a JUMP_SLOT or GLOB_DAT relocation names,
// or pushes the index of a .rela.plt relocation (the lazy entries of a
// table whose jumps live in .plt.sec). Entries that name no symbol (the
// table's head, IRELATIVE slots) are left out. Nothing on other machines.
std::vector<PltStub> PltStubs(const Libdw& dw, Elf* elf);

}  // namespace cliframe::prof::internal
