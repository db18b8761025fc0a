// Do not depend on directly: the events recorded and not yet written.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof::internal {

// What threads recording events hand to the trace's writer. Appending takes
// the lock for one copy, so no recording thread ever waits for the stream;
// the sampler takes the text out every 10 ms and writes it.
// Thread-safe.
class TraceBuffer {
 public:
  // The most text the buffer holds between two takes: as much as a whole
  // trace keeps, for a sampler that is kept from running meanwhile.
  static constexpr size_t kMaxPending = size_t(64) << 20;

  // Empties the buffer and accepts events, for a new trace.
  void Open();
  // Appends events, or drops them when the buffer is closed or they would
  // take it past kMaxPending (whole events: what is kept stays whole).
  void Append(std::string_view events);
  // Takes out what was appended since the last Take.
  std::string Take();
  // Stops accepting events and takes out the rest.
  std::string Close();
  // Counts the traces: it changes at every Open, so a thread can tell
  // whether it has named itself in this trace.
  uint64_t Generation() const { return generation_.load(std::memory_order_relaxed); }

 private:
  runtime::Mutex mutex_;
  bool open_ CLIFRAME_GUARDED_BY(mutex_) = false;
  std::string pending_ CLIFRAME_GUARDED_BY(mutex_);
  std::atomic<uint64_t> generation_{0};
};

// The one buffer, created on first use and never destroyed.
TraceBuffer& TheTraceBuffer();

}  // namespace cliframe::prof::internal
