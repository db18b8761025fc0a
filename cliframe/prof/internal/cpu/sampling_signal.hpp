// Do not depend on directly: the CPU profile's SIGPROF handler, which
// captures the interrupted thread into a SampleBuffer and nothing more.
//
// It takes no lock, calls neither the loader nor libdw and allocates
// nothing: it copies the interrupted registers from the signal's context,
// up to kStackCopyBytes of stack from the stack pointer up (read with
// process_vm_readv on this very process, so a stack that ends sooner gives
// a shorter copy, never a fault), the thread's id, name and labels, and how
// many sampling periods the signal stands for. The unwinding is done later,
// on the profiler's own thread.
#pragma once

#include "cliframe/prof/internal/cpu/sample_buffer.hpp"

namespace cliframe::prof::internal::cpu {

// Installs the handler for SIGPROF, once for the process; later calls do
// nothing. It stays installed when profiles stop, so that a signal still
// on its way then is taken and dropped, not left to SIGPROF's default,
// which ends the process. Returns false, with errno set, when sigaction
// refuses. Thread-safe.
bool InstallSamplingHandler();

// Makes the handler capture into buffer; null makes it drop every signal.
// When buffer is null, waits (up to about a second) for the handlers still
// writing into the previous buffer to finish, and returns false when some
// did not: that buffer must then be kept, not freed. Used by one thread at
// a time.
bool SetCaptureTarget(SampleBuffer* buffer);

// Fills sample from the interrupted context as the handler does: registers
// of uc (a ucontext_t*), the calling thread's id and name, the stack from
// the interrupted stack pointer, periods. Async-signal-safe; exposed for
// tests.
void CaptureInto(CapturedSample* sample, const void* uc, uint32_t periods) noexcept;

}  // namespace cliframe::prof::internal::cpu
