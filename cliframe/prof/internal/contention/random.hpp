// Do not depend on directly: cheap per-thread random numbers for sampling.
#pragma once

#include <cstdint>

namespace cliframe::prof::internal {

// A number in [0, bound), bound > 0, from a per-thread generator seeded on
// first use. Not for anything but sampling decisions.
uint64_t RandomBelow(uint64_t bound);

}  // namespace cliframe::prof::internal
