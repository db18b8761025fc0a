// Processor time to profile, spent in a function of its own whose name a
// profile can be searched for.
#pragma once

#include <chrono>
#include <cstdint>

namespace cliframe::prof::testing {

// Burns processor time on the calling thread for about duration, never
// less; returns a number only so that the work is not optimised away.
[[gnu::noinline]] inline uint64_t BusyLoopMarker(std::chrono::milliseconds duration) {
  volatile uint64_t x = 1;
  auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 100000; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
  }
  return x;
}

}  // namespace cliframe::prof::testing
