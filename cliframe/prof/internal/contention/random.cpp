#include "cliframe/prof/internal/contention/random.hpp"

#include <chrono>

namespace cliframe::prof::internal {

namespace {

// xorshift64*: a zero state means "not seeded yet", so the thread-local is
// constant-initialised.
thread_local uint64_t state = 0;

uint64_t next() {
  if (state == 0) {
    // The clock and the address of this thread's state tell threads apart;
    // the odd constant keeps the seed away from zero.
    uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= uint64_t(reinterpret_cast<uintptr_t>(&state));
    state = seed | 1;
  }
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

}  // namespace

uint64_t RandomBelow(uint64_t bound) { return next() % bound; }

}  // namespace cliframe::prof::internal
