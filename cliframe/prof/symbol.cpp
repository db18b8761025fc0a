/*
 * Turns the symbolizer's results into the public Function values and forwards loading and debug
 * directories to it. A single address is looked up as a batch of one, so both lookups take the
 * same path.
 */
#include "cliframe/prof/symbol.hpp"

#include "cliframe/prof/internal/symbolize/symbolizer.hpp"

namespace cliframe::prof {

std::optional<Function> FunctionForAddress(uintptr_t address) {
  std::optional<internal::NamedFunction> fn = internal::LookUpFunctions(std::span(&address, 1)).front();
  if (!fn) return std::nullopt;
  return Function{fn->entry, std::move(fn->name)};
}

std::vector<std::optional<Function>> FunctionsForAddresses(std::span<const uintptr_t> addresses) {
  std::vector<std::optional<internal::NamedFunction>> named = internal::LookUpFunctions(addresses);
  // Starts with every entry empty, so a miss stays empty at its own index.
  std::vector<std::optional<Function>> functions(named.size());
  for (size_t i = 0; i < named.size(); ++i) {
    if (named[i]) functions[i] = Function{named[i]->entry, std::move(named[i]->name)};
  }
  return functions;
}

Error LoadSymbolizer() { return internal::LoadSymbolizerLibrary(); }

void AddDebugDirectory(std::string directory) { internal::AddSymbolizerDebugDirectory(std::move(directory)); }

}  // namespace cliframe::prof
