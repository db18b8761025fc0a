#include "cliframe/prof/internal/symbolize/debug_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "cliframe/base/hex.hpp"

namespace cliframe::prof::internal {

namespace {

const DebugSearch* search = nullptr;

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
std::vector<std::string> candidates(const unsigned char* id, int idSize, const char* fileName,
                                    const char* debuglink) {
  std::vector<std::string> paths;
  if (idSize > 1) {
    std::string rest = hex(id + 1, size_t(idSize) - 1);
    for (const std::string& dir : search->directories) {
      paths.push_back(dir + "/.build-id/" + hex(id, 1) + "/" + rest + ".debug");
    }
  }
  bool hasFile = fileName != nullptr && fileName[0] == '/';
  if (hasFile) paths.push_back(std::string(fileName) + ".debug");
  if (debuglink != nullptr && debuglink[0] == '/') {
    paths.emplace_back(debuglink);
  } else if (debuglink != nullptr && debuglink[0] != '\0' && hasFile) {
    std::string dir = directoryOf(fileName);
    paths.push_back(dir + "/" + debuglink);
    paths.push_back(dir + "/.debug/" + debuglink);
    for (const std::string& root : search->directories) {
      paths.push_back(root + dir + "/" + debuglink);
      paths.push_back(root + "/" + debuglink);
    }
  }
  return paths;
}

// Whether the ELF file open at fd carries the build ID id.
bool hasBuildId(int fd, const unsigned char* id, int idSize) {
  const Libdw& dw = *search->dw;
  Elf* elf = dw.elfBegin(fd, ELF_C_READ_MMAP, nullptr);
  if (elf == nullptr) return false;
  const void* bits = nullptr;
  ssize_t size = dw.elfBuildId(elf, &bits);
  bool same = size == idSize && std::memcmp(bits, id, size_t(size)) == 0;
  dw.elfEnd(elf);
  return same;
}

}  // namespace

void SetDebugSearch(const DebugSearch* s) { search = s; }

int FindElfLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base,
                   char** fileName, Elf** elf) {
  if (search == nullptr || search->dw == nullptr) return -1;
  const Libdw& dw = *search->dw;
  if (moduleName != nullptr && moduleName[0] == '/') {
    int fd = open(moduleName, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      Elf* mapped = dw.elfBegin(fd, ELF_C_READ_MMAP, nullptr);
      // Whatever is not mapped is read now; libelf then forgets fd.
      if (mapped != nullptr && dw.elfCntl(mapped, ELF_C_FDREAD) == 0) {
        close(fd);
        *fileName = strdup(moduleName);
        *elf = mapped;
        return -1;
      }
      if (mapped != nullptr) dw.elfEnd(mapped);
      close(fd);
    }
  }
  return dw.procFindElf(module, userdata, moduleName, base, fileName, elf);
}

int FindDebuginfoLocally(Dwfl_Module* module, void**, const char*, Dwarf_Addr, const char* fileName,
                         const char* debuglinkFile, GElf_Word, char** debuginfoFileName) {
  if (search == nullptr || search->dw == nullptr) return -1;
  const unsigned char* id = nullptr;
  GElf_Addr vaddr = 0;
  int idSize = search->dw->buildId(module, &id, &vaddr);
  for (const std::string& path : candidates(id, idSize, fileName, debuglinkFile)) {
    if (fileName != nullptr && path == fileName) continue;  // the module itself has none
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Without a build ID to compare, the name is all there is to go by.
    if (idSize <= 0 || hasBuildId(fd, id, idSize)) {
      *debuginfoFileName = strdup(path.c_str());
      return fd;
    }
    close(fd);
  }
  return -1;
}

}  // namespace cliframe::prof::internal
