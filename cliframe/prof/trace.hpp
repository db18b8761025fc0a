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
// The framework's code records its events through runtime/trace_events.hpp,
// whose sink the trace fills while it runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::prof {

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
extern std::atomic<uint64_t> samplesTaken;

// How many rounds of samples the running trace (or the last one) has
// taken; tests wait on it. One relaxed atomic load; thread-safe.
inline uint64_t SamplesTaken() noexcept { return samplesTaken.load(std::memory_order_relaxed); }
}  // namespace internal

// The event entry points moved to cliframe/runtime/trace_events.hpp; named
// here too for one release.
using runtime::TraceArg;
using runtime::TraceComplete;
using runtime::TraceInstant;
using runtime::Tracing;

}  // namespace cliframe::prof
