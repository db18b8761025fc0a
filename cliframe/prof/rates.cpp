#include "cliframe/prof/rates.hpp"

#include "cliframe/prof/internal/contention/contention_table.hpp"
#include "cliframe/prof/internal/plain_mutex.hpp"
#include "cliframe/prof/internal/contention/random.hpp"
#include "cliframe/prof/internal/contention/sampling.hpp"

namespace cliframe::prof {

namespace internal {

Rates rates;

bool SampleBlockEvent(std::chrono::nanoseconds delay) {
  int64_t rate = rates.block.load(std::memory_order_relaxed);
  if (rate <= 0) return false;
  int64_t waited = delay.count() < 1 ? 1 : delay.count();
  if (waited >= rate) return true;
  return int64_t(RandomBelow(uint64_t(rate))) < waited;
}

bool SampleMutexEvent() {
  int64_t fraction = rates.mutexFraction.load(std::memory_order_relaxed);
  if (fraction <= 0) return false;
  return fraction == 1 || RandomBelow(uint64_t(fraction)) == 0;
}

}  // namespace internal

namespace {

// Orders the setters, so that `any` always matches the two rates. Plain:
// it is the instrumented locks' own switch (a wait for it would be
// recorded, or not, by the very rates it is changing), and it does not
// contend: the rates are set at start-up and by the odd profile request.
constinit internal::PlainMutex settingMutex;

void updateAny() CLIFRAME_REQUIRES(settingMutex) {
  bool any = internal::rates.block.load(std::memory_order_relaxed) > 0 ||
             internal::rates.mutexFraction.load(std::memory_order_relaxed) > 0;
  internal::rates.any.store(any, std::memory_order_relaxed);
  // The runtime's locks time their waits while either profile is on, and
  // hand them to the recorder, which samples them by these rates.
  runtime::RegisterContentionRecorder(&internal::RecordContention);
  runtime::SetContentionRecording(any, internal::BlockProfiling());
}

}  // namespace

void SetBlockProfileRate(int64_t rate) {
  runtime::LockGuard lock(settingMutex);
  internal::rates.block.store(rate <= 0 ? 0 : rate, std::memory_order_relaxed);
  updateAny();
}

int64_t BlockProfileRate() noexcept { return internal::rates.block.load(std::memory_order_relaxed); }

int64_t SetMutexProfileFraction(int64_t fraction) {
  runtime::LockGuard lock(settingMutex);
  int64_t previous = internal::rates.mutexFraction.load(std::memory_order_relaxed);
  if (fraction < 0) return previous;
  internal::rates.mutexFraction.store(fraction, std::memory_order_relaxed);
  updateAny();
  return previous;
}

}  // namespace cliframe::prof
