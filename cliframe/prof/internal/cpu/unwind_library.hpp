// Do not depend on directly: libdw for unwinding the CPU profile's samples,
// loaded with dlopen on the first profile, so that a program that never
// profiles never loads it.
#pragma once

#include <string>

#include "cliframe/prof/internal/symbolize/libdw.hpp"

namespace cliframe::prof::internal::cpu {

// libdw's functions, loaded on the first call; later calls give the first
// call's outcome. Null with *error set to the loader's text (the library
// that did not load, or the function it lacks) when they cannot be had.
// Thread-safe.
const Libdw* LoadUnwindLibrary(std::string* error);

}  // namespace cliframe::prof::internal::cpu
