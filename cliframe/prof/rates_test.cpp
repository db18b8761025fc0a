/*
 * Checks the profiling rates and the sampling decisions that read them. The rates belong to the
 * whole process, so each test sets those it relies on before asking. Where a decision is certain
 * the test demands an exact count; where it is drawn at random it takes a wide band around the
 * expected count.
 */
#include "cliframe/prof/rates.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "cliframe/prof/internal/contention/sampling.hpp"
#include "cliframe/prof/testing/rates_saver.hpp"

namespace cliframe::prof {
namespace {

using std::chrono::nanoseconds;

TEST(RatesTest, MutexFractionReturnsThePreviousAndANegativeOneChangesNothing) {
  testing::RatesSaver saver;
  SetMutexProfileFraction(0);
  EXPECT_EQ(SetMutexProfileFraction(5), 0);
  // Returns the 5 without storing -1; the next two calls would return something else if a negative
  // argument were stored.
  EXPECT_EQ(SetMutexProfileFraction(-1), 5);
  EXPECT_EQ(SetMutexProfileFraction(-100), 5);
  EXPECT_EQ(SetMutexProfileFraction(0), 5);
  EXPECT_EQ(SetMutexProfileFraction(-1), 0);
}

TEST(RatesTest, BlockRateAtOrBelowZeroIsOff) {
  testing::RatesSaver saver;
  struct Case {
    int64_t set, read;
  };
  for (Case c : {Case{1, 1}, Case{0, 0}, Case{-7, 0}, Case{1000, 1000}}) {
    SetBlockProfileRate(c.set);
    EXPECT_EQ(BlockProfileRate(), c.read) << "set " << c.set;
    EXPECT_EQ(internal::BlockProfiling(), c.read > 0) << "set " << c.set;
  }
}

TEST(RatesTest, ContentionProfilingIsOnWhileEitherRateIs) {
  testing::RatesSaver saver;
  struct Case {
    int64_t block, fraction;
    bool on;
  };
  // Both rates are set for each case. The last case follows one that was on, so it also shows the
  // switch going back off.
  for (Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 3, true}, Case{-1, 0, false}}) {
    SetBlockProfileRate(c.block);
    SetMutexProfileFraction(c.fraction);
    EXPECT_EQ(internal::ContentionProfiling(), c.on) << c.block << " " << c.fraction;
  }
}

// How many of n events are sampled.
template <class Sample>
int sampled(int n, Sample sample) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += sample() ? 1 : 0;
  return count;
}

TEST(RatesTest, BlockRateSamplesShortWaitsInProportionAndLongOnesAlways) {
  testing::RatesSaver saver;
  constexpr int kEvents = 20000;
  SetBlockProfileRate(0);
  EXPECT_EQ(sampled(kEvents, [] { return internal::SampleBlockEvent(nanoseconds(1'000'000)); }), 0);
  SetBlockProfileRate(1);
  // A wait of zero counts as 1 ns, which reaches the rate of 1 and is recorded without a draw.
  EXPECT_EQ(sampled(kEvents, [] { return internal::SampleBlockEvent(nanoseconds(0)); }), kEvents);
  SetBlockProfileRate(1000);
  // Equal to the rate is already long enough for certainty.
  EXPECT_EQ(sampled(kEvents, [] { return internal::SampleBlockEvent(nanoseconds(1000)); }), kEvents);
  EXPECT_EQ(sampled(kEvents, [] { return internal::SampleBlockEvent(nanoseconds(5000)); }), kEvents);
  // A tenth of the rate: about one in ten.
  int tenth = sampled(kEvents, [] { return internal::SampleBlockEvent(nanoseconds(100)); });
  // 20000 * 100 / 1000 gives 2000 expected; the bounds are 1000 and 4000, far beyond the spread of
  // chance.
  EXPECT_GT(tenth, kEvents / 20);
  EXPECT_LT(tenth, kEvents / 5);
}

TEST(RatesTest, MutexFractionSamplesOneInN) {
  testing::RatesSaver saver;
  constexpr int kEvents = 20000;
  SetMutexProfileFraction(0);
  EXPECT_EQ(sampled(kEvents, internal::SampleMutexEvent), 0);
  SetMutexProfileFraction(1);
  EXPECT_EQ(sampled(kEvents, internal::SampleMutexEvent), kEvents);
  SetMutexProfileFraction(4);
  int quarter = sampled(kEvents, internal::SampleMutexEvent);
  // One in 4 of 20000 is 5000 expected, between bounds of 2500 and 10000.
  EXPECT_GT(quarter, kEvents / 8);
  EXPECT_LT(quarter, kEvents / 2);
}

}  // namespace
}  // namespace cliframe::prof
