// Do not depend on directly: which library the function lookup loads.
#pragma once

#include <string>

namespace cliframe::prof::internal {

// The soname the function lookup loads: "libdw.so.1".
inline constexpr const char* kSymbolizerSoname = "libdw.so.1";

// Makes the next lookup load soname instead, dropping what was loaded
// (tests use it to simulate a missing libdw). Thread-safe.
void SetSymbolizerSoname(std::string soname);

}  // namespace cliframe::prof::internal
