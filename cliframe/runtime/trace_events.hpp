// Trace events: where the framework's code marks what it does (a log
// record, an HTTP request, a handled signal) for an execution trace, which
// a tracer records while it runs.
//
// The runtime only forwards: the tracer registers a sink and switches
// tracing on and off (prof/trace.hpp). Recording an event while no trace
// runs costs the one relaxed atomic load of Tracing(); call sites test it
// first, so that they build no arguments for nothing:
//   if (runtime::Tracing()) runtime::TraceInstant("signal", "handled", {{"signal", "SIGINT"}});
#pragma once

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <string_view>

namespace cliframe::runtime {

// One argument of an event, shown with it.
struct TraceArg {
  std::string_view key;
  std::string_view value;
};

// What a tracer does with the events of the calling thread: instant is an
// event of now, complete one that ran from start to end. Called on the
// recording thread while tracing is on; what they raise (no memory for
// the event) reaches the caller.
struct TraceSink {
  void (*instant)(std::string_view category, std::string_view name, std::initializer_list<TraceArg> args);
  void (*complete)(std::string_view category, std::string_view name, std::chrono::steady_clock::time_point start,
                   std::chrono::steady_clock::time_point end, std::initializer_list<TraceArg> args);
};

// Makes sink (which must outlive every event) the receiver of the events;
// null removes it. Thread-safe.
void RegisterTraceSink(const TraceSink* sink) noexcept;

// Switches the recording of events on or off. Thread-safe.
void SetTracing(bool on) noexcept;

namespace internal {
extern std::atomic<bool> tracing;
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

}  // namespace cliframe::runtime
