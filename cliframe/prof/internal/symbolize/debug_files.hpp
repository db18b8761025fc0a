// Do not depend on directly: finding a module's file and its debug
// information on this machine only. No server is ever asked (whatever
// DEBUGINFOD_URLS says), so a profile requested over the network never
// makes the program fetch from the network, wait for a remote server, or
// tell anyone which builds it runs.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "cliframe/prof/internal/symbolize/libdw.hpp"

namespace cliframe::prof::internal {

// A file mapped whole, read-only.
struct MappedFile {
  void* start;
  size_t size;
};

// Where FindElfLocally and FindDebuginfoLocally look, and the files they
// mapped: set before a session reports its modules and kept while it lives.
// Not thread-safe: used under the symbolizer's lock.
struct DebugSearch {
  const Libdw* dw = nullptr;
  // Searched in order for <dir>/.build-id/xx/yyyy.debug and for the file a
  // module's .gnu_debuglink names; /usr/lib/debug comes first.
  std::vector<std::string> directories;
  // The modules' files FindElfLocally mapped. libdw ends the Elf it was
  // given when the module goes; the mapping is ours to unmap after that.
  std::unordered_multimap<Dwfl_Module*, MappedFile> mapped;
};

// Makes the callbacks below search as search says (null: find nothing).
void SetDebugSearch(DebugSearch* search);

// A Dwfl find_elf callback: maps a module's file read-only and closes its
// descriptor, so that a kept session holds no descriptor for it; modules
// that are not files ([vdso], deleted files) are read as
// dwfl_linux_proc_find_elf reads them.
int FindElfLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base, char** fileName,
                   Elf** elf);

// A Dwfl find_debuginfo callback that looks only in local files: by build
// ID under each search directory, a ".debug" file beside the module, and
// the file its .gnu_debuglink names (beside it, in its .debug/ folder, and
// under each search directory). A candidate whose build ID differs from the
// module's is passed over. Returns an open descriptor (libdw keeps it while
// the module lives) or -1.
int FindDebuginfoLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base,
                         const char* fileName, const char* debuglinkFile, GElf_Word debuglinkCrc,
                         char** debuginfoFileName);

// The bytes module's debug information takes in memory beyond its file's
// pages once libdw reads it: its compressed debug sections, which libdw
// decompresses whole (in the module's file, else in the local file
// FindDebuginfoLocally would find). 0 when it has none.
size_t DecompressedDebugBytes(DebugSearch& search, Dwfl_Module* module);

// Drops the pages of the mapped files from the process's memory; they are
// read again from the page cache when next touched.
void ReleaseMappedPages(const DebugSearch& search);

// Unmaps the files of the modules that live does not hold.
template <class Live>
void UnmapFilesOfGoneModules(DebugSearch& search, const Live& live);

// Unmaps one file.
void Unmap(const MappedFile& file);

template <class Live>
void UnmapFilesOfGoneModules(DebugSearch& search, const Live& live) {
  for (auto it = search.mapped.begin(); it != search.mapped.end();) {
    if (live.contains(it->first)) {
      ++it;
      continue;
    }
    Unmap(it->second);
    it = search.mapped.erase(it);
  }
}

}  // namespace cliframe::prof::internal
