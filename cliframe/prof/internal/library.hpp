// Do not depend on directly: loading the profiling libraries on first use.
#pragma once

#include <span>
#include <string>

namespace cliframe::prof::internal {

// Opens the shared library soname (RTLD_NOW | RTLD_LOCAL) and never closes
// it. On failure returns null and sets *error to dlerror()'s text.
void* OpenLibrary(const std::string& soname, std::string* error);

// Looks the C symbol name up in handle into *fn. On failure returns false
// and sets *error to dlerror()'s text.
template <class F>
bool FindSymbol(void* handle, const char* name, F* fn, std::string* error);

// One function of a library's table: its C name and where its address goes.
struct LibraryFunction {
  template <class F>
  LibraryFunction(const char* name, F* slot)
      : name(name), slot(slot), set([](void* s, void* address) { *static_cast<F*>(s) = reinterpret_cast<F>(address); }) {}

  const char* name;
  void* slot;
  void (*set)(void* slot, void* address);
};

// Fills every slot of table from handle, in order. On the first function
// missing returns false and sets *error to dlerror()'s text, which names it.
bool FindFunctions(void* handle, std::span<const LibraryFunction> table, std::string* error);

// The untyped lookup behind FindSymbol.
void* FindSymbolAddress(void* handle, const char* name, std::string* error);

template <class F>
bool FindSymbol(void* handle, const char* name, F* fn, std::string* error) {
  void* address = FindSymbolAddress(handle, name, error);
  *fn = reinterpret_cast<F>(address);
  return address != nullptr;
}

}  // namespace cliframe::prof::internal
