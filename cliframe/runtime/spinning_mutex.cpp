#include "cliframe/runtime/spinning_mutex.hpp"

#include "cliframe/runtime/internal/contention.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace cliframe::runtime {

namespace {

// How often a waiter looks at the lock before it sleeps: some tens of
// microseconds, several writes long.
constexpr int kSpins = 1000;

// Tells the processor that this is a spin loop.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void SpinningMutex::lockSlowly() {
  internal::AcquireRecorded([this] { acquireSlowly(); }, __builtin_return_address(0), this);
}

void SpinningMutex::acquireSlowly() {
  for (int i = 0; i < kSpins; ++i) {
    if (state_.load(std::memory_order_relaxed) == kFree && tryAcquire()) return;
    relax();
  }
  // From here on the lock is marked contended, so that its unlock wakes a
  // sleeper; a thread that takes it this way keeps the mark, since others
  // may still sleep.
  while (state_.exchange(kContended, std::memory_order_acquire) != kFree) {
    state_.wait(kContended, std::memory_order_relaxed);
  }
}

}  // namespace cliframe::runtime
