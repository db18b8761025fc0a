// Saves the block rate and the mutex fraction and restores them at the end
// of a test.
#pragma once

#include <cstdint>

#include "cliframe/prof/rates.hpp"

namespace cliframe::prof::testing {

class RatesSaver {
 public:
  RatesSaver() : block_(BlockProfileRate()), fraction_(SetMutexProfileFraction(-1)) {}
  ~RatesSaver() {
    SetBlockProfileRate(block_);
    SetMutexProfileFraction(fraction_);
  }
  RatesSaver(const RatesSaver&) = delete;
  RatesSaver& operator=(const RatesSaver&) = delete;

 private:
  int64_t block_;
  int64_t fraction_;
};

}  // namespace cliframe::prof::testing
