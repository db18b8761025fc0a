#include "cliframe/prof/internal/threads/stack.hpp"

#include <execinfo.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <mutex>

#include "cliframe/prof/internal/profiling_signals.hpp"

namespace cliframe::prof::internal {

void PrimeUnwinder() {
  static std::once_flag primed;
  std::call_once(primed, [] {
    ProfilingSignalsBlocked blocked;
    void* frames[4];
    backtrace(frames, int(std::size(frames)));
  });
}

std::vector<uintptr_t> CurrentStack(int skip) {
  PrimeUnwinder();
  void* frames[kMaxStackDepth + 8];
  int n = 0;
  {
    // The stack signal's handler walks the stack too: landing inside this
    // walk, it would wait on whatever lock the walk holds (a sanitizer's
    // allocator, say) for ever.
    ProfilingSignalsBlocked blocked;
    n = backtrace(frames, int(std::size(frames)));
  }
  std::vector<uintptr_t> stack;
  int first = 1 + skip;  // this function's own frame
  if (n <= first) return stack;
  int last = std::min(n, first + kMaxStackDepth);
  stack.reserve(std::size_t(last - first));
  for (int i = first; i < last; ++i) stack.push_back(reinterpret_cast<uintptr_t>(frames[i]));
  return stack;
}

}  // namespace cliframe::prof::internal
