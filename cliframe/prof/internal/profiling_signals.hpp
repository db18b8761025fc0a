// Do not depend on directly: keeping the profiling signals away from code
// that holds the dynamic loader's lock or libdw's.
//
// SIGPROF (the CPU profile's sampler) and the thread-dump signal may land on
// any thread at any instruction. Neither handler takes a lock: the
// sampler's only copies registers and stack, and the thread dump's, once
// primed, finds frames with backtrace(), whose _dl_find_object takes none.
// Still, code of ours that holds the dynamic loader's lock or libdw's
// (dlopen, dlsym, dl_iterate_phdr, the first backtrace, which loads
// libgcc_s, every libdw call) runs inside a ProfilingSignalsBlocked, so
// that no handler added later can wait there for a lock its own thread
// holds, and libdw, which is not reentrant, is never entered twice on one
// thread.
#pragma once

#include <signal.h>

namespace cliframe::prof::internal {

// The signal the thread dump asks a thread for its stack with: the fourth
// real-time signal above the ones the C library keeps for itself.
int StackSignal() noexcept;

// The signals that ProfilingSignalsBlocked blocks: SIGPROF and StackSignal().
sigset_t ProfilingSignals() noexcept;

// Blocks the profiling signals on the calling thread from construction to
// destruction, then puts the thread's mask back as it was (so scopes nest).
// A signal sent meanwhile stays pending and is handled at the end. Cannot
// fail: pthread_sigmask refuses only invalid arguments.
class ProfilingSignalsBlocked {
 public:
  ProfilingSignalsBlocked() noexcept;
  ~ProfilingSignalsBlocked();
  ProfilingSignalsBlocked(const ProfilingSignalsBlocked&) = delete;
  ProfilingSignalsBlocked& operator=(const ProfilingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace cliframe::prof::internal
