/*
 * Names linkage table stubs by decoding their machine code and matching it against the module's
 * relocations. A first pass over the sections fills Slots from the relocation tables and sets the
 * stub tables aside; a second cuts those into entries and asks entryTarget for each one's symbol.
 * The passes stay apart because a stub table may come before the relocations that name its slots.
 * Addresses are the file's own throughout, so a caller that wants process addresses adds the load
 * bias.
 */
#include "cliframe/prof/internal/symbolize/plt_stubs.hpp"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace cliframe::prof::internal {

namespace {

constexpr unsigned char kEndbr64[] = {0xf3, 0x0f, 0x1e, 0xfa};

struct Section {
  GElf_Shdr header;
  Elf_Scn* scn;
};

// What the relocations say: the symbol behind each slot, and the symbols
// of .rela.plt in order (a lazy entry pushes its index there).
struct Slots {
  std::unordered_map<GElf_Addr, std::string> byAddress;
  std::vector<std::string> lazy;
};

// Follows two links: the relocation section's sh_link leads to its symbol table, and that table's
// sh_link to the strings holding the name. A failed step gives an empty string, which callers take
// as no name.
std::string symbolName(const Libdw& dw, Elf* elf, const GElf_Shdr& rela, size_t index) {
  Elf_Scn* symbols = dw.section(elf, rela.sh_link);
  GElf_Shdr header;
  if (symbols == nullptr || dw.sectionHeader(symbols, &header) == nullptr) return "";
  Elf_Data* data = dw.sectionData(symbols, nullptr);
  GElf_Sym sym;
  if (data == nullptr || dw.symbol(data, int(index), &sym) == nullptr) return "";
  const char* name = dw.stringAt(elf, header.sh_link, sym.st_name);
  return name != nullptr ? name : "";
}

void readRelocations(const Libdw& dw, Elf* elf, const Section& rela, bool lazyTable, Slots* slots) {
  Elf_Data* data = dw.sectionData(rela.scn, nullptr);
  if (data == nullptr || rela.header.sh_entsize == 0) return;
  size_t count = rela.header.sh_size / rela.header.sh_entsize;
  for (size_t i = 0; i < count; ++i) {
    GElf_Rela r;
    if (dw.relocation(data, int(i), &r) == nullptr) break;
    auto type = GELF_R_TYPE(r.r_info);
    std::string name;
    if ((type == R_X86_64_JUMP_SLOT || type == R_X86_64_GLOB_DAT) && GELF_R_SYM(r.r_info) != 0) {
      name = symbolName(dw, elf, rela.header, GELF_R_SYM(r.r_info));
    }
    // Unnamed relocations are pushed too, so that a position in lazy stays equal to the
    // relocation's index. This copy must also come before the move below empties name.
    if (lazyTable) slots->lazy.push_back(name);
    if (!name.empty()) slots->byAddress.emplace(r.r_offset, std::move(name));
  }
}

int32_t readInt32(const unsigned char* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The symbol of the entry at address, whose bytes are entry[0, size):
// its jump through a slot (jmp *disp(%rip), maybe after endbr64 and a bnd
// prefix), else the relocation index it pushes.
std::string entryTarget(const unsigned char* entry, size_t size, GElf_Addr address, const Slots& slots) {
  size_t at = size >= 4 && std::memcmp(entry, kEndbr64, 4) == 0 ? 4 : 0;
  size_t jump = at < size && entry[at] == 0xf2 ? at + 1 : at;  // bnd
  if (jump + 6 <= size && entry[jump] == 0xff && entry[jump + 1] == 0x25) {
    // The displacement counts from the end of the six-byte jump. For an entry at 0x1020 that
    // starts with the jump and holds 0x2fe2, the slot is 0x1020 + 6 + 0x2fe2 = 0x4008. Widening
    // through int64_t keeps the sign, so slots below the code work too.
    GElf_Addr slot = address + jump + 6 + GElf_Addr(int64_t(readInt32(entry + jump + 2)));
    if (auto found = slots.byAddress.find(slot); found != slots.byAddress.end()) return found->second;
    return "";
  }
  if (at + 5 <= size && entry[at] == 0x68) {
    // Going through uint32_t turns a negative operand into a large index, which the bounds check
    // then rejects.
    auto index = size_t(uint32_t(readInt32(entry + at + 1)));
    if (index < slots.lazy.size()) return slots.lazy[index];
  }
  return "";
}

}  // namespace

std::vector<PltStub> PltStubs(const Libdw& dw, Elf* elf) {
  std::vector<PltStub> stubs;
  GElf_Ehdr ehdr;
  size_t names = 0;
  if (elf == nullptr || dw.elfHeader(elf, &ehdr) == nullptr || ehdr.e_machine != EM_X86_64 ||
      dw.sectionNames(elf, &names) != 0) {
    return stubs;
  }
  Slots slots;
  std::vector<Section> tables;
  for (Elf_Scn* scn = nullptr; (scn = dw.nextSection(elf, scn)) != nullptr;) {
    Section s{{}, scn};
    if (dw.sectionHeader(scn, &s.header) == nullptr) continue;
    const char* name = dw.stringAt(elf, names, s.header.sh_name);
    std::string_view n = name != nullptr ? name : "";
    if (s.header.sh_type == SHT_RELA) readRelocations(dw, elf, s, n == ".rela.plt", &slots);
    if (s.header.sh_type == SHT_PROGBITS && (n == ".plt" || n == ".plt.sec" || n == ".plt.got")) tables.push_back(s);
  }
  for (const Section& table : tables) {
    Elf_Data* data = dw.sectionData(table.scn, nullptr);
    if (data == nullptr || data->d_buf == nullptr) continue;
    // A table that states no entry size is read in steps of 16 bytes.
    size_t entrySize = table.header.sh_entsize != 0 ? table.header.sh_entsize : 16;
    const auto* bytes = static_cast<const unsigned char*>(data->d_buf);
    // A partial entry at the end is left out, so entryTarget can read up to entrySize bytes.
    for (size_t offset = 0; offset + entrySize <= data->d_size; offset += entrySize) {
      GElf_Addr address = table.header.sh_addr + offset;
      std::string target = entryTarget(bytes + offset, entrySize, address, slots);
      if (!target.empty()) stubs.push_back({uintptr_t(address), uintptr_t(entrySize), target + "@plt"});
    }
  }
  return stubs;
}

}  // namespace cliframe::prof::internal
