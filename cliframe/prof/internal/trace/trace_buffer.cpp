/*
 * Keeps recorded event text behind one lock, between the threads that append it and the one that
 * takes it out. Text is accepted only between Open and Close, and each Open starts from an empty
 * buffer.
 */
#include "cliframe/prof/internal/trace/trace_buffer.hpp"

#include <utility>

namespace cliframe::prof::internal {

void TraceBuffer::Open() {
  runtime::LockGuard lock(mutex_);
  open_ = true;
  pending_.clear();
  generation_.fetch_add(1, std::memory_order_relaxed);
}

void TraceBuffer::Append(std::string_view events) {
  runtime::LockGuard lock(mutex_);
  if (open_ && pending_.size() + events.size() <= kMaxPending) pending_.append(events);
}

std::string TraceBuffer::Take() {
  runtime::LockGuard lock(mutex_);
  // The exchange leaves pending_ surely empty, which a plain move would not promise.
  return std::exchange(pending_, std::string());
}

std::string TraceBuffer::Close() {
  runtime::LockGuard lock(mutex_);
  open_ = false;
  return std::exchange(pending_, std::string());
}

TraceBuffer& TheTraceBuffer() {
  static auto* buffer = new TraceBuffer;
  return *buffer;
}

}  // namespace cliframe::prof::internal
