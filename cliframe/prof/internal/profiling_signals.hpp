// Do not depend on directly: keeping the profiling signals away from code
// that holds the dynamic loader's lock or libdw's.
//
// SIGPROF (the CPU profile's sampler) and the thread-dump signal may land on
// any thread at any instruction, and their handlers unwind the stack, which
// takes the loader's lock (libunwind's dl_iterate_phdr). A handler that
// lands while its thread is taking or dropping that lock waits for itself
// for ever, and every other thread then waits for the lock too. So every
// call of ours into the loader (dlopen, dlsym, dl_iterate_phdr, the first
// backtrace, which loads libgcc_s) and into libdw runs inside a
// ProfilingSignalsBlocked.
//
// What this cannot reach: code that is not ours (the program's own dlopen,
// another library's dl_iterate_phdr) taking the loader's lock while
// SIGPROF lands on its thread. libprofiler's handler unwinds with
// libunwind, the one unwinder Debian's libprofiler is built with, so such a
// thread can still freeze under a CPU profile; only the program can block
// SIGPROF around those calls. The thread-dump handler is safe there: once
// primed, backtrace() finds frames with _dl_find_object, which takes no
// lock.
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
