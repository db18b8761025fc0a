// Do not depend on directly: the process's one libdw session behind
// FunctionForAddress, lent to the code that reads more from it than
// function names (source lines, inlined frames, build IDs). The session and
// what is read from it (symbol tables, unit scope indexes, names) are kept
// for every later lookup, within the bounds docs/design.md states.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "cliframe/prof/internal/symbolize/libdw.hpp"
#include "cliframe/prof/internal/symbolize/unit_scopes.hpp"

namespace cliframe::prof::internal {

// A function as the symbol table has it.
struct ElfFunction {
  uintptr_t entry;
  const char* symbol;  // mangled; valid while the session is lent
};

// A module of the process, as a profile's mapping.
struct ModuleFacts {
  uintptr_t start;
  uintptr_t limit;      // one past its end
  std::string file;     // as the process maps it ("[vdso]" for the kernel's)
  std::string buildId;  // lower-case hexadecimal; empty when it has none
};

// A function's name as its debug information gives it.
struct DebugName {
  std::string function;    // demangled or qualified
  std::string systemName;  // as written
};

// What is kept of one compilation unit between lookups.
struct UnitCache {
  bool scopesTried = false;
  std::unique_ptr<UnitScopes> scopes;  // null when the unit's scopes are not read
  // By the address of the function's entry, which no other entry shares.
  std::unordered_map<const void*, DebugName> names;
  size_t bytes = 0;  // as last counted
};

struct SymbolizerState;

// What WithSymbolizerSession lends: use it only inside the body.
class SymbolizerSession {
 public:
  explicit SymbolizerSession(SymbolizerState* state) : state_(state) {}

  Dwfl* dwfl() const;
  const Libdw& dw() const;
  void* libdw() const;  // the loaded library's handle, for dlsym

  // The function that contains address, found as FunctionForAddress finds it.
  std::optional<ElfFunction> FunctionAt(uintptr_t address) const;
  // The demangled form of symbol, as FunctionForAddress names functions.
  const std::string& Demangled(const char* symbol) const;
  // module's range, file and build ID, read on first use.
  const ModuleFacts& Facts(Dwfl_Module* module) const;
  // Whether module's debug information is read: not when libdw would
  // decompress more of it than a module may hold (the bound in
  // docs/design.md); its frames then carry the symbol table's names only.
  bool ReadsDebugInfo(Dwfl_Module* module) const;
  // What is kept of unit (of module) for later lookups, made on first use.
  UnitCache& Unit(Dwfl_Module* module, Dwarf_Die* unit) const;

 private:
  SymbolizerState* state_;
};

// Runs body with the session, its modules reported as the process maps them
// now, under the lookup's lock: body must not call FunctionForAddress.
// Returns false without running body when libdw cannot be loaded
// (LoadSymbolizer tells why). Thread-safe.
bool WithSymbolizerSession(const std::function<void(const SymbolizerSession&)>& body);

// Ends the session and drops everything read from it (the files it mapped
// included); the next lookup starts over. Thread-safe.
void DropSymbolizerCaches();

// The demangled form of a symbol, or else the name without its symbol
// version ("__libc_start_main@@GLIBC_2.34" is __libc_start_main); a PLT
// stub keeps its "@plt".
std::string Demangle(const char* symbol);

}  // namespace cliframe::prof::internal
