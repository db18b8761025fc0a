/*
 * Supplies the callbacks through which libdwfl finds a module's ELF file and its debug
 * information, and estimates the memory that information will need. The callbacks get no context
 * argument of ours, so they read the DebugSearch last given to SetDebugSearch. FindElfLocally maps
 * module files and records them there; ReleaseMappedPages and Unmap later act on those mappings.
 * FindDebuginfoLocally and DecompressedDebugBytes share openDebugFile, so the estimate looks at
 * candidates in the same order as the real lookup.
 */
#include "cliframe/prof/internal/symbolize/debug_files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "cliframe/base/hex.hpp"

namespace cliframe::prof::internal {

namespace {

// Borrowed, not owned: the object must outlive every callback made while it is set. While null,
// both callbacks return -1.
DebugSearch* search = nullptr;

std::string hex(const unsigned char* bytes, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) AppendHexByte(&text, bytes[i]);
  return text;
}

std::string directoryOf(std::string_view file) {
  size_t slash = file.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : file.substr(0, slash));
}

// The places a module's debug information may be, most specific first.
std::vector<std::string> candidates(const DebugSearch& s, const unsigned char* id, int idSize, const char* fileName,
                                    const char* debuglink) {
  std::vector<std::string> paths;
  // The first byte of the ID names the folder and the rest the file, so at least two bytes are
  // needed: ab cd ef under /usr/lib/debug gives /usr/lib/debug/.build-id/ab/cdef.debug.
  if (idSize > 1) {
    std::string rest = hex(id + 1, size_t(idSize) - 1);
    for (const std::string& dir : s.directories)
      paths.push_back(dir + "/.build-id/" + hex(id, 1) + "/" + rest + ".debug");
  }
  // Only an absolute name gives a folder to search beside; a name such as [vdso] leaves just the
  // build ID paths and an absolute debuglink.
  bool hasFile = fileName != nullptr && fileName[0] == '/';
  if (hasFile) paths.push_back(std::string(fileName) + ".debug");
  if (debuglink != nullptr && debuglink[0] == '/') {
    paths.emplace_back(debuglink);
  } else if (debuglink != nullptr && debuglink[0] != '\0' && hasFile) {
    std::string dir = directoryOf(fileName);
    paths.push_back(dir + "/" + debuglink);
    paths.push_back(dir + "/.debug/" + debuglink);
    // For /usr/bin/tool with the link tool.debug, the root /usr/lib/debug gives
    // /usr/lib/debug/usr/bin/tool.debug, then /usr/lib/debug/tool.debug.
    for (const std::string& root : s.directories) {
      paths.push_back(root + dir + "/" + debuglink);
      paths.push_back(root + "/" + debuglink);
    }
  }
  return paths;
}

// Whether elf carries the build ID id.
bool hasBuildId(const Libdw& dw, Elf* elf, const unsigned char* id, int idSize) {
  const void* bits = nullptr;
  ssize_t size = dw.elfBuildId(elf, &bits);
  // The size is compared first, so memcmp runs only over two IDs of equal length. A failed read
  // gives -1, which cannot match because the caller passes a positive idSize.
  return size == idSize && std::memcmp(bits, id, size_t(size)) == 0;
}

// The first candidate that is module's debug file, open, or -1.
int openDebugFile(const DebugSearch& s, Dwfl_Module* module, const char* fileName, const char* debuglink,
                  std::string* path) {
  const Libdw& dw = *s.dw;
  const unsigned char* id = nullptr;
  GElf_Addr vaddr = 0;
  int idSize = dw.buildId(module, &id, &vaddr);
  for (std::string& candidate : candidates(s, id, idSize, fileName, debuglink)) {
    if (fileName != nullptr && candidate == fileName) continue;  // the module itself has none
    int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    bool same = idSize <= 0;  // without a build ID to compare, the name is all there is to go by
    if (!same) {
      // This Elf serves the comparison only. Ending it leaves fd open, so the descriptor can still
      // be handed to the caller.
      Elf* elf = dw.elfBegin(fd, ELF_C_READ_MMAP, nullptr);
      same = elf != nullptr && hasBuildId(dw, elf, id, idSize);
      if (elf != nullptr) dw.elfEnd(elf);
    }
    if (same) {
      *path = std::move(candidate);
      return fd;
    }
    close(fd);
  }
  return -1;
}

std::string_view sectionName(const Libdw& dw, Elf* elf, size_t names, Elf_Scn* scn, GElf_Shdr* header) {
  if (dw.sectionHeader(scn, header) == nullptr) return {};
  const char* name = dw.stringAt(elf, names, header->sh_name);
  return name != nullptr ? name : "";
}

// A section of type SHT_NOBITS has a header but no bytes in the file, so its name alone does not
// count as debug information.
bool hasDebugInfo(const Libdw& dw, Elf* elf) {
  size_t names = 0;
  if (dw.sectionNames(elf, &names) != 0) return false;
  for (Elf_Scn* scn = nullptr; (scn = dw.nextSection(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    std::string_view name = sectionName(dw, elf, names, scn, &header);
    if ((name == ".debug_info" || name == ".zdebug_info") && header.sh_type != SHT_NOBITS) return true;
  }
  return false;
}

size_t compressedDebugBytes(const Libdw& dw, Elf* elf) {
  size_t names = 0;
  size_t bytes = 0;
  if (dw.sectionNames(elf, &names) != 0) return 0;
  for (Elf_Scn* scn = nullptr; (scn = dw.nextSection(elf, scn)) != nullptr;) {
    GElf_Shdr header;
    std::string_view name = sectionName(dw, elf, names, scn, &header);
    if (header.sh_type == SHT_NOBITS) continue;
    if (name.starts_with(".zdebug_")) {
      bytes += header.sh_size * 4;  // the old form does not say; text compresses about so much
    } else if (name.starts_with(".debug_") && (header.sh_flags & SHF_COMPRESSED) != 0) {
      GElf_Chdr chdr;
      // ch_size is the size after decompression. If the header cannot be read, the same factor of
      // 4 applies: 1000 stored bytes count as 4000.
      bytes += dw.compressionHeader(scn, &chdr) != nullptr ? chdr.ch_size : header.sh_size * 4;
    }
  }
  return bytes;
}

}  // namespace

void SetDebugSearch(DebugSearch* s) { search = s; }

// Ownership on success: libdwfl takes the strdup'ed name and the Elf, while the mapping stays
// recorded in search->mapped until it is unmapped.
int FindElfLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base, char** fileName,
                   Elf** elf) {
  if (search == nullptr || search->dw == nullptr) return -1;
  const Libdw& dw = *search->dw;
  if (moduleName != nullptr && moduleName[0] == '/') {
    int fd = open(moduleName, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    void* start = MAP_FAILED;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
      start = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // The mapping stays valid after its descriptor is closed.
    if (fd >= 0) close(fd);
    if (start != MAP_FAILED) {
      MappedFile file{start, size_t(st.st_size)};
      Elf* mapped = dw.elfMemory(static_cast<char*>(start), file.size);
      if (mapped != nullptr && dw.elfKind(mapped) == ELF_K_ELF) {
        search->mapped.emplace(module, file);
        *fileName = strdup(moduleName);
        *elf = mapped;
        // Here -1 means only that there is no descriptor; libdwfl uses the Elf set above.
        return -1;
      }
      // The Elf reads from the mapping, so it must end before the file is unmapped.
      if (mapped != nullptr) dw.elfEnd(mapped);
      Unmap(file);
    }
  }
  // Reached for names that are not absolute paths, and for files that could not be opened, mapped
  // or read as ELF.
  return dw.procFindElf(module, userdata, moduleName, base, fileName, elf);
}

int FindDebuginfoLocally(Dwfl_Module* module, void**, const char*, Dwarf_Addr, const char* fileName,
                         const char* debuglinkFile, GElf_Word, char** debuginfoFileName) {
  if (search == nullptr || search->dw == nullptr) return -1;
  std::string path;
  int fd = openDebugFile(*search, module, fileName, debuglinkFile, &path);
  // libdwfl frees this name, hence the malloc'ed copy.
  if (fd >= 0) *debuginfoFileName = strdup(path.c_str());
  return fd;
}

size_t DecompressedDebugBytes(DebugSearch& s, Dwfl_Module* module) {
  const Libdw& dw = *s.dw;
  GElf_Addr bias = 0;
  Elf* main = dw.getElf(module, &bias);
  if (main == nullptr) return 0;
  // The module's own file wins: a separate debug file is looked for only when it has no debug
  // information. The module owns main, so it is not ended here.
  if (hasDebugInfo(dw, main)) return compressedDebugBytes(dw, main);
  const char* fileName = nullptr;
  dw.moduleInfo(module, nullptr, nullptr, nullptr, nullptr, nullptr, &fileName, nullptr);
  GElf_Word crc = 0;
  const char* debuglink = dw.elfDebuglink(main, &crc);
  std::string path;
  int fd = openDebugFile(s, module, fileName, debuglink, &path);
  if (fd < 0) return 0;
  size_t bytes = 0;
  if (Elf* debug = dw.elfBegin(fd, ELF_C_READ_MMAP, nullptr)) {
    bytes = compressedDebugBytes(dw, debug);
    dw.elfEnd(debug);
  }
  // Unlike in FindDebuginfoLocally, the descriptor is not passed on, so it is closed here once the
  // sizes are added up.
  close(fd);
  return bytes;
}

void ReleaseMappedPages(const DebugSearch& s) {
  // The mappings are read-only, so no changes are lost with the pages, and the addresses that
  // libdw holds stay valid.
  for (const auto& [module, file] : s.mapped) (void)madvise(file.start, file.size, MADV_DONTNEED);
}

// Call this only once no Elf made from the mapping is in use, and drop the entry from mapped as
// well, or ReleaseMappedPages would advise on an address range that is gone.
void Unmap(const MappedFile& file) { (void)munmap(file.start, file.size); }

}  // namespace cliframe::prof::internal
