// The CPU profile: where the process spends its processor time, sampled by
// gperftools' libprofiler (SIGPROF, 100 times a second of CPU time unless
// CPUPROFILE_FREQUENCY says otherwise) and delivered as a gzipped
// profile.proto message, with the samples' functions, source lines,
// inlined frames and mappings inside, that go tool pprof and other viewers
// read without the binary: samples counted as samples/count and
// cpu/nanoseconds, with the sampling period.
//
// libprofiler is loaded with dlopen when the first profile starts, so a
// program that never profiles never pays for it (nor for libdw and zlib,
// loaded when the first profile is written). It samples into a temporary
// file in $TMPDIR (or /tmp), unlinked at once and read back once the
// profile has stopped and the profiler is free for the next one, so that
// naming the functions and a stream that takes its time (a client that
// stopped reading) hold up only the caller of StopCPUProfile. The line
// libprofiler writes when a profile stops ("PROFILE:
// interrupts/evictions/bytes = ...") is kept off the program's standard
// error; descriptor 2 is never touched.
#pragma once

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"

namespace cliframe::prof {

// Starts the process's one CPU profile, to be written into out when it
// stops. Fails with "cpu profiling already in use" while one runs, with "cpu profiling unavailable: <dlerror>; install
// libgoogle-perftools4" when libprofiler.so.0 cannot be loaded, and with
// "cpu profiling unavailable: cannot create a temporary file in <dir>:
// <reason>" when the temporary directory refuses the file. Thread-safe.
Error StartCPUProfile(Writer out);

// Stops the CPU profile, frees the profiler for the next start, then writes
// the profile into the stream it was started with, in one piece; returns
// once it is written. Does nothing when no profile runs. Thread-safe.
void StopCPUProfile();

}  // namespace cliframe::prof
