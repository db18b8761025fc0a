// The CPU profile: where the process spends its processor time, delivered
// as a gzipped profile.proto message, with the samples' functions, source
// lines, inlined frames and mappings inside, that go tool pprof and other
// viewers read without the binary: samples counted as samples/count and
// cpu/nanoseconds, with the sampling period, each labelled with its
// thread's name ("thread") and the labels the thread had set (Labels).
//
// Every thread is sampled on its own CPU clock, 100 times a second of its
// processor time unless CPUPROFILE_FREQUENCY asks for another rate (1 to
// 10,000 a second): a timer per thread sends SIGPROF to that thread, whose
// handler copies the registers and the top of the stack and nothing more;
// the profiler's own thread ("cpu sampler") unwinds the copies with libdw.
// So the signal lands on no lock of the loader, and threads that start
// while a profile runs are sampled within 20 ms. The kernel checks CPU
// timers once a tick (250 times a second on Debian's kernels): a faster
// rate is met by weighing each sample with the periods it stands for.
//
// libdw is loaded with dlopen when the first profile starts, so a program
// that never profiles never pays for it (nor for zlib, loaded when the
// first profile is written), and the sampler's thread runs only while a
// profile does.
#pragma once

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"

namespace cliframe::prof {

// Starts the process's one CPU profile, to be written into out when it
// stops. Fails with "cpu profiling already in use" while one runs, and with
// "cpu profiling unavailable: <reason>" when libdw cannot be loaded or the
// sampler cannot start. Thread-safe.
Error StartCPUProfile(Writer out);

// Stops the CPU profile, frees the profiler for the next start, then writes
// the profile into the stream it was started with, in one piece; returns
// once it is written. Does nothing when no profile runs. Thread-safe.
void StopCPUProfile();

}  // namespace cliframe::prof
