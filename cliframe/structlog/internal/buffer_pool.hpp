// Do not depend on directly: the shared pool of line buffers.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace cliframe::structlog::internal {

// Line buffers kept for reuse, so that formatting a line allocates nothing
// once the buffers have grown to the size of the lines. Each thread keeps
// one buffer of its own in front of the shared list, so that threads
// logging at once do not queue for the pool's lock; a thread that needs a
// second buffer at a time (a hook that logs) or that is exiting uses the
// shared list. Thread-safe.
class BufferPool {
 public:
  // An empty buffer, reused when one is free.
  std::string Get();
  // Gives a buffer back; oversized buffers and those beyond the pool's
  // capacity are freed.
  void Put(std::string buffer);

  // The pool every logger shares; never destroyed.
  static BufferPool& Shared();

 private:
  static constexpr std::size_t kMaxBuffers = 64;
  static constexpr std::size_t kMaxCapacity = 64 * 1024;

  std::mutex mu_;  // guards free_
  std::vector<std::string> free_;
};

// A buffer borrowed from the shared pool for one scope.
class PooledBuffer {
 public:
  PooledBuffer() : buffer_(BufferPool::Shared().Get()) {}
  ~PooledBuffer() { BufferPool::Shared().Put(std::move(buffer_)); }
  PooledBuffer(const PooledBuffer&) = delete;
  PooledBuffer& operator=(const PooledBuffer&) = delete;

  std::string* get() { return &buffer_; }

 private:
  std::string buffer_;
};

}  // namespace cliframe::structlog::internal
