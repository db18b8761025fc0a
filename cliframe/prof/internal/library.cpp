/*
 * Wraps dlopen and dlsym so that a failure comes back as null or false with a text in *error. Both
 * calls run with the profiling signals blocked, and the error is fetched inside the same scope.
 */
#include "cliframe/prof/internal/library.hpp"

#include <dlfcn.h>

#include "cliframe/prof/internal/profiling_signals.hpp"

namespace cliframe::prof::internal {

namespace {

std::string lastDlError(const char* fallback) {
  const char* text = dlerror();
  // dlerror gives null when no error is recorded, which must not reach std::string.
  return text != nullptr ? text : fallback;
}

}  // namespace

void* OpenLibrary(const std::string& soname, std::string* error) {
  ProfilingSignalsBlocked blocked;
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) *error = lastDlError("cannot load the library");
  return handle;
}

void* FindSymbolAddress(void* handle, const char* name, std::string* error) {
  ProfilingSignalsBlocked blocked;
  dlerror();  // a symbol may be null legitimately; only dlerror tells
  void* address = dlsym(handle, name);
  if (address == nullptr) *error = lastDlError("symbol is null");
  return address;
}

bool FindFunctions(void* handle, std::span<const LibraryFunction> table, std::string* error) {
  for (const LibraryFunction& fn : table) {
    void* address = FindSymbolAddress(handle, fn.name, error);
    // Slots before the missing function are already filled, so after false the table must not be
    // used.
    if (address == nullptr) return false;
    fn.set(fn.slot, address);
  }
  return true;
}

}  // namespace cliframe::prof::internal
