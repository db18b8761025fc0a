// Do not depend on directly: which library the CPU profile loads.
#pragma once

#include <string>

namespace cliframe::prof::internal {

// The soname the CPU profile loads: "libprofiler.so.0".
inline constexpr const char* kProfilerSoname = "libprofiler.so.0";

// Makes the next start load soname instead, unless a profile runs (tests
// use it to simulate a missing libprofiler). Thread-safe.
void SetProfilerSoname(std::string soname);

}  // namespace cliframe::prof::internal
