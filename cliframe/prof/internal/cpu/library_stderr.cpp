#include "cliframe/prof/internal/cpu/library_stderr.hpp"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cliframe/base/output.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"

namespace cliframe::prof::internal {

namespace {

size_t symbolOf(ElfW(Xword) info) {
#if __ELF_NATIVE_CLASS == 64
  return ELF64_R_SYM(info);
#else
  return ELF32_R_SYM(info);
#endif
}

// A pointer of the dynamic section: the loader has made most of them
// absolute already, but not on every architecture.
uintptr_t absolute(const link_map* map, ElfW(Addr) pointer) {
  return pointer < map->l_addr ? map->l_addr + pointer : pointer;
}

// The relocation-read-only segment of the object loaded at base: the loader
// makes it read-only once it has relocated the object.
struct Range {
  uintptr_t begin = 0, end = 0;
};

Range relroOf(uintptr_t base) {
  struct Search {
    uintptr_t base;
    Range relro;
  } search{base, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_addr != s->base) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_GNU_RELRO) s->relro = {s->base + ph.p_vaddr, s->base + ph.p_vaddr + ph.p_memsz};
        }
        return 1;
      },
      &search);
  return search.relro;
}

// Writes value into the pointer at slot, making its page writable for the
// time it takes when it lies in the read-only segment.
bool rewrite(void** slot, void* value, Range relro) {
  auto at = reinterpret_cast<uintptr_t>(slot);
  if (at < relro.begin || at >= relro.end) {
    *slot = value;
    return true;
  }
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(at & ~(page - 1));
  if (mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
  *slot = value;
  mprotect(start, page, PROT_READ);
  return true;
}

}  // namespace

LineDroppingStream::LineDroppingStream(int fd, std::string_view dropPrefix) : fd_(fd), dropPrefix_(dropPrefix) {
  cookie_io_functions_t functions{};
  functions.write = write;
  stream_ = fopencookie(this, "w", functions);
  if (stream_ != nullptr) setvbuf(stream_, nullptr, _IONBF, 0);
}

LineDroppingStream::~LineDroppingStream() {
  if (stream_ != nullptr) fclose(stream_);
}

ssize_t LineDroppingStream::write(void* self, const char* data, size_t size) {
  const auto* s = static_cast<const LineDroppingStream*>(self);
  std::string kept;
  std::string_view text(data, size);
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(0, end);
    if (!line.starts_with(s->dropPrefix_)) kept += line;
    text.remove_prefix(end);
  }
  // Standard error refusing the lines is nothing the stream can mend.
  if (!kept.empty()) (void)WriteAll(s->fd_, kept);
  return ssize_t(size);
}

bool RedirectLibraryStderr(void* handle, FILE** stream) {
  ProfilingSignalsBlocked blocked;  // dlinfo and dl_iterate_phdr take the loader's lock
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
  const ElfW(Rela)* relocations = nullptr;
  size_t relocationBytes = 0;
  const ElfW(Sym)* symbols = nullptr;
  const char* names = nullptr;
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    switch (entry->d_tag) {
      case DT_RELA: relocations = reinterpret_cast<const ElfW(Rela)*>(absolute(map, entry->d_un.d_ptr)); break;
      case DT_RELASZ: relocationBytes = entry->d_un.d_val; break;
      case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(absolute(map, entry->d_un.d_ptr)); break;
      case DT_STRTAB: names = reinterpret_cast<const char*>(absolute(map, entry->d_un.d_ptr)); break;
      default: break;
    }
  }
  if (relocations == nullptr || symbols == nullptr || names == nullptr) return false;
  bool redirected = false;
  for (size_t i = 0; i < relocationBytes / sizeof(ElfW(Rela)); ++i) {
    const ElfW(Rela)& r = relocations[i];
    size_t symbol = symbolOf(r.r_info);
    if (symbol == 0 || std::strcmp(names + symbols[symbol].st_name, "stderr") != 0) continue;
    auto** slot = reinterpret_cast<void**>(map->l_addr + r.r_offset);
    // Only the reference the loader bound to the C library's stderr.
    if (*slot != static_cast<void*>(&stderr)) continue;
    if (!rewrite(slot, stream, relroOf(map->l_addr))) return false;
    redirected = true;
  }
  return redirected;
}

}  // namespace cliframe::prof::internal
