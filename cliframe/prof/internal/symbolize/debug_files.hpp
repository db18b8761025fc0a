// Do not depend on directly: finding a module's file and its debug
// information on this machine only. No server is ever asked (whatever
// DEBUGINFOD_URLS says), so a profile requested over the network never
// makes the program fetch from the network, wait for a remote server, or
// tell anyone which builds it runs.
#pragma once

#include <string>
#include <vector>

#include "cliframe/prof/internal/symbolize/libdw.hpp"

namespace cliframe::prof::internal {

// Where FindElfLocally and FindDebuginfoLocally look: set before a session
// reports its modules and kept while it lives. Not thread-safe: used under
// the symbolizer's lock.
struct DebugSearch {
  const Libdw* dw = nullptr;
  // Searched in order for <dir>/.build-id/xx/yyyy.debug and for the file a
  // module's .gnu_debuglink names; /usr/lib/debug comes first.
  std::vector<std::string> directories;
};

// Makes the callbacks below search as search says (null: find nothing).
void SetDebugSearch(const DebugSearch* search);

// A Dwfl find_elf callback: opens a module's file, maps it, and closes the
// descriptor, so that a kept session holds no descriptor for it; modules
// that are not files ([vdso], deleted files) are read as
// dwfl_linux_proc_find_elf reads them.
int FindElfLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base,
                   char** fileName, Elf** elf);

// A Dwfl find_debuginfo callback that looks only in local files: by build
// ID under each search directory, a ".debug" file beside the module, and
// the file its .gnu_debuglink names (beside it, in its .debug/ folder, and
// under each search directory). A candidate whose build ID differs from the
// module's is passed over. Returns an open descriptor (libdw keeps it while
// the module lives) or -1.
int FindDebuginfoLocally(Dwfl_Module* module, void** userdata, const char* moduleName, Dwarf_Addr base,
                         const char* fileName, const char* debuglinkFile, GElf_Word debuglinkCrc,
                         char** debuginfoFileName);

}  // namespace cliframe::prof::internal
