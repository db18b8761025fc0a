// Do not depend on directly: the CPU profile as viewers read it, made from
// what libprofiler recorded.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cliframe::prof::internal {

// The profile.proto form (profile_builder.hpp) of recorded, the file
// libprofiler writes: native machine words, a header (0, 3, 0, sampling
// period in microseconds, 0), records (count, depth, that many addresses,
// the interrupted instruction first), the trailer (0, 1, 0), then the
// process's mappings as text, which are not needed here. Samples count
// `samples/count` and `cpu/nanoseconds`; duration is how long it recorded.
// A file cut short or malformed gives the records read up to the fault.
std::string CpuProfileProto(std::string_view recorded, std::chrono::nanoseconds duration);

}  // namespace cliframe::prof::internal
