// Trace: the execution trace, a Trace Event Format JSON document that
// speedscope, Perfetto (ui.perfetto.dev) and Chrome's performance panel open.
//
// While a trace runs it holds the process's name, each thread's name, the
// framework's own events on the track of the thread that recorded them
// (instant events such as log records, complete events such as HTTP
// requests) and, sampled every 10 ms, each thread's states and stacks as
// complete slices on a samples track of the thread's own (in the process
// "<name> samples"): its state outermost, its functions, named by
// FunctionForAddress, nested in it, each from the first sample that showed
// it to the first that did not. The samples are
// taken by the thread "prof-trace", which runs from StartTrace to StopTrace
// and keeps what was recorded in memory (at most 64 MiB; past that, further
// events are left out). StopTrace ends the recording first and writes the
// document afterwards, so a stream that takes its time (a client that
// stopped reading) holds up only StopTrace's caller, never the tracer. One
// trace runs at a time. Timestamps are the steady clock's, in microseconds.
//
// Recording an event while no trace runs costs the one relaxed atomic load
// of Tracing(); call sites test it first, so that they build no arguments
// for nothing:
//   if (prof::Tracing()) prof::TraceInstant("signal", "handled", {{"signal", "SIGINT"}});
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"

namespace cliframe::prof {

// One argument of an event, shown with it.
struct TraceArg {
  std::string_view key;
  std::string_view value;
};

// Starts a trace into out. out is called once, with the whole document, by
// StopTrace's caller after the recording has ended; it must stay callable
// until StopTrace returns. Fails with "tracing is already enabled" while a
// trace records (until its StopTrace has ended the recording), and with
// the thread library's error when the sampler cannot start; out is then
// never called. Thread-safe.
Error StartTrace(Writer out);

// Stops the trace: ends the sampler and the recording, so that another
// trace may start, then writes the document into the trace's stream and
// returns once it is written. Events recorded meanwhile are in it or left
// out whole. Does nothing when no trace runs, or when another call is
// stopping it. Thread-safe.
void StopTrace();

namespace internal {
extern std::atomic<bool> tracing;
extern std::atomic<uint64_t> samplesTaken;

// How many rounds of samples the running trace (or the last one) has
// taken; tests wait on it. One relaxed atomic load; thread-safe.
inline uint64_t SamplesTaken() noexcept { return samplesTaken.load(std::memory_order_relaxed); }
}  // namespace internal

// Whether a trace runs. One relaxed atomic load; thread-safe.
inline bool Tracing() noexcept { return internal::tracing.load(std::memory_order_relaxed); }

// Records an instant event of the calling thread, now. Nothing while no
// trace runs. Thread-safe.
void TraceInstant(std::string_view category, std::string_view name, std::initializer_list<TraceArg> args);

// Records a complete event of the calling thread that ran from start to
// end (an end before start counts as zero long). Nothing while no trace
// runs. Thread-safe.
void TraceComplete(std::string_view category, std::string_view name, std::chrono::steady_clock::time_point start,
                   std::chrono::steady_clock::time_point end, std::initializer_list<TraceArg> args);

}  // namespace cliframe::prof
