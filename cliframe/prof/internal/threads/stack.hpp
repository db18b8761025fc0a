// Do not depend on directly: the calling thread's stack as return addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

// The deepest stack any profile records.
inline constexpr int kMaxStackDepth = 64;

// Loads the unwinder behind backtrace() (glibc dlopens libgcc_s on the
// first call) once, with the profiling signals blocked; later calls do
// nothing. After it backtrace() takes no lock of the loader's and
// allocates nothing, so it may run in a signal handler. Thread-safe.
void PrimeUnwinder();

// The return addresses of the calling thread, innermost first, without the
// skip innermost frames (this function's own is never included). Primes the
// unwinder first; does not allocate beyond the result.
std::vector<uintptr_t> CurrentStack(int skip);

}  // namespace cliframe::prof::internal
