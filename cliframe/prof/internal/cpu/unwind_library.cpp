/*
 * Keeps one process-wide table of libdw's functions in static storage, filled under call_once, so
 * that a load that reported failure is remembered with its text and not retried.
 */
#include "cliframe/prof/internal/cpu/unwind_library.hpp"

#include <mutex>

#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"

namespace cliframe::prof::internal::cpu {

const Libdw* LoadUnwindLibrary(std::string* error) {
  static std::once_flag once;
  static Libdw library{};
  static bool loaded = false;
  static std::string failure;
  std::call_once(once, [] { loaded = LoadLibdw(kSymbolizerSoname, &library, &failure); });
  if (!loaded) {
    *error = failure;
    return nullptr;
  }
  return &library;
}

}  // namespace cliframe::prof::internal::cpu
