// Do not depend on directly: the shared pool of line buffers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::structlog::internal {

// Line buffers kept for reuse, so that formatting a line allocates nothing
// once the buffers have grown to the size of the lines. Each thread keeps
// one buffer of its own in front of this shared list (see PooledBuffer),
// so that threads logging at once do not queue for the pool's lock; a
// thread that needs a second buffer at a time (a hook that logs) or that
// is exiting uses the shared list. Thread-safe.
class BufferPool {
 public:
  // Buffers that grew beyond this are freed rather than kept.
  static constexpr std::size_t kMaxCapacity = 64 * 1024;

  // An empty buffer from the list, or a new one when the list is empty.
  std::string Get() CLIFRAME_EXCLUDES(mu_);
  // Gives a buffer back; oversized buffers and those beyond the pool's
  // capacity are freed.
  void Put(std::string buffer) CLIFRAME_EXCLUDES(mu_);

  // The pool every logger shares; never destroyed.
  static BufferPool& Shared();

 private:
  static constexpr std::size_t kMaxBuffers = 64;

  runtime::Mutex mu_;
  std::vector<std::string> free_ CLIFRAME_GUARDED_BY(mu_);
};

// A buffer borrowed for one scope: the calling thread's own, lent in place
// so that a line costs neither the pool's lock nor moving the buffer, or,
// when that one is lent already or the thread is exiting, one from the
// shared pool. Empty when borrowed.
class PooledBuffer {
 public:
  PooledBuffer();
  ~PooledBuffer();
  PooledBuffer(const PooledBuffer&) = delete;
  PooledBuffer& operator=(const PooledBuffer&) = delete;

  std::string* get() { return buffer_; }

 private:
  std::string* buffer_;  // the thread's own buffer, or &spare_
  std::string spare_;    // from the shared pool, when the thread's own is lent
};

}  // namespace cliframe::structlog::internal
