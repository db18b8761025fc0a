// Function names for program addresses, in the executable (also when it is
// position-independent) and in every loaded shared object, static functions
// included.
//
// The names come from elfutils' libdw, loaded with dlopen on the first
// lookup, so a program that never looks anything up never pays for it.
// Addresses are looked up in the modules' symbol tables, never dereferenced,
// so any address is safe to ask about. What is read is kept for the next
// lookup, within a bound; RunGC gives it back.
//
// Debug information is looked for on this machine only: by build ID under
// /usr/lib/debug/.build-id, in a ".debug" file beside the module, in the
// file its .gnu_debuglink names, and in the directories AddDebugDirectory
// adds. No debuginfod server is ever asked, whatever DEBUGINFOD_URLS says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe::prof {

// A function: where it starts and its demangled name.
struct Function {
  uintptr_t entry;
  std::string name;
};

// The function that contains address, or none when the address lies in no
// function of any loaded module (or libdw cannot be loaded; LoadSymbolizer
// tells why). Thread-safe; lookups are serialised.
std::optional<Function> FunctionForAddress(uintptr_t address);

// The function that contains each of addresses, in their order, as
// FunctionForAddress finds it, looked up in one hold of the lookup's lock:
// cheaper per address than one call each. All none when libdw cannot be
// loaded. Thread-safe.
std::vector<std::optional<Function>> FunctionsForAddresses(std::span<const uintptr_t> addresses);

// Loads libdw if that was not tried yet. Returns none when lookups work, or
// "function names unavailable: <dlerror>; install libdw1", where the
// loader's text names the library or the function that is missing.
// Thread-safe.
Error LoadSymbolizer();

// Adds a local directory searched for debug information after
// /usr/lib/debug: <directory>/.build-id/xx/yyyy.debug and the file a
// module's .gnu_debuglink names, below <directory> as below /usr/lib/debug.
// What was read so far is dropped, so that modules found without debug
// information are looked for again. Thread-safe.
void AddDebugDirectory(std::string directory);

}  // namespace cliframe::prof
