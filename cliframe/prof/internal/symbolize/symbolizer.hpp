// Do not depend on directly: the process's one symbolizer, made on first
// use and kept, behind symbol.hpp's functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe::prof::internal {

// The function that contains each of addresses: its entry and its mangled
// name demangled. All none when libdw cannot be loaded. Thread-safe.
struct NamedFunction {
  uintptr_t entry;
  std::string name;
};
std::vector<std::optional<NamedFunction>> LookUpFunctions(std::span<const uintptr_t> addresses);

// What names an address in a stack: the function that contains it, or else
// the module it lies in, by the module's file name (no folders) and the
// offset from the module's start: an address in no symbol is not named
// after the nearest symbol before it, which ended short of it.
struct FrameName {
  std::optional<NamedFunction> function;
  std::string module;  // empty when no module holds the address either
  uintptr_t moduleOffset = 0;
};
std::vector<FrameName> NameFrames(std::span<const uintptr_t> addresses);

// Loads libdw if that was not tried yet; none when lookups work, else why
// not. Thread-safe.
Error LoadSymbolizerLibrary();

// Adds directory to the places searched for debug information; the session
// starts over at the next lookup. Thread-safe.
void AddSymbolizerDebugDirectory(std::string directory);

}  // namespace cliframe::prof::internal
