// Do not depend on directly: the calling thread's stack as return addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

// The deepest stack any profile records.
inline constexpr int kMaxStackDepth = 64;

// The return addresses of the calling thread, innermost first, without the
// skip innermost frames (this function's own is never included). The first
// call may load the unwinder; later calls do not allocate beyond the result.
std::vector<uintptr_t> CurrentStack(int skip);

}  // namespace cliframe::prof::internal
