/*
 * Forwards trace events to one process-wide sink, gated by a flag that is set separately from it.
 */
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::runtime {

namespace internal {
std::atomic<bool> tracing{false};
}  // namespace internal

namespace {
std::atomic<const TraceSink*> gSink{nullptr};
}  // namespace

// Release pairs with the acquire loads below: whoever sees the pointer also sees the function
// pointers behind it filled in.
void RegisterTraceSink(const TraceSink* sink) noexcept { gSink.store(sink, std::memory_order_release); }

void SetTracing(bool on) noexcept { internal::tracing.store(on, std::memory_order_relaxed); }

void TraceInstant(std::string_view category, std::string_view name, std::initializer_list<TraceArg> args) {
  if (!Tracing()) return;
  const TraceSink* sink = gSink.load(std::memory_order_acquire);
  // The flag can be on with no sink registered; the event is then dropped.
  if (sink != nullptr) sink->instant(category, name, args);
}

void TraceComplete(std::string_view category, std::string_view name, std::chrono::steady_clock::time_point start,
                   std::chrono::steady_clock::time_point end, std::initializer_list<TraceArg> args) {
  if (!Tracing()) return;
  const TraceSink* sink = gSink.load(std::memory_order_acquire);
  if (sink != nullptr) sink->complete(category, name, start, end, args);
}

}  // namespace cliframe::runtime
