// Do not depend on directly: the libdw session behind FunctionForAddress,
// lent to the code that reads more from it than function names (source
// lines, inlined frames, build IDs), so that both share one report of the
// process's modules and one way of finding a function.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct Dwfl;

namespace cliframe::prof::internal {

// A function as the symbol table has it.
struct ElfFunction {
  uintptr_t entry;
  const char* symbol;  // mangled; libdw's, valid while the session is lent
};

// What WithSymbolizerSession lends.
struct SymbolizerSession {
  Dwfl* dwfl;
  void* libdw;  // the loaded library's handle, for dlsym
  // The function that contains address, found as FunctionForAddress finds it.
  std::function<std::optional<ElfFunction>(uintptr_t address)> functionAt;
};

// Runs body with the session, its modules reported as the process maps them
// now, under the lookup's lock: body must not call FunctionForAddress.
// Returns false without running body when libdw cannot be loaded
// (LoadSymbolizer tells why). Thread-safe.
bool WithSymbolizerSession(const std::function<void(const SymbolizerSession&)>& body);

// The demangled form of a symbol, as FunctionForAddress names functions.
std::string Demangle(const char* symbol);

}  // namespace cliframe::prof::internal
