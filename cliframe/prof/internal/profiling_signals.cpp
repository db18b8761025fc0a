/*
 * Adds the two profiling signals to the calling thread's mask for one scope, then restores the
 * saved mask.
 */
#include "cliframe/prof/internal/profiling_signals.hpp"

#include <pthread.h>

namespace cliframe::prof::internal {

int StackSignal() noexcept { return SIGRTMIN + 4; }

sigset_t ProfilingSignals() noexcept {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPROF);
  sigaddset(&set, StackSignal());
  return set;
}

ProfilingSignalsBlocked::ProfilingSignalsBlocked() noexcept {
  sigset_t block = ProfilingSignals();
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

// Setting the whole saved mask, not unblocking, keeps a signal blocked that was blocked before.
ProfilingSignalsBlocked::~ProfilingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace cliframe::prof::internal
