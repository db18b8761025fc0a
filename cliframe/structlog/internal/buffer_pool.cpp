#include "cliframe/structlog/internal/buffer_pool.hpp"

#include <utility>

namespace cliframe::structlog::internal {

namespace {

// The calling thread's own buffer. Its destructor marks it gone in a
// trivially destructible flag, which stays readable while the thread's
// other objects are destroyed, so that logging from a destructor then
// falls back to the shared list instead of touching a destroyed buffer.
struct ThreadBuffer {
  std::string buffer;
  bool lent = false;
  ~ThreadBuffer();
};

thread_local bool threadBufferGone = false;
thread_local ThreadBuffer threadBuffer;

ThreadBuffer::~ThreadBuffer() { threadBufferGone = true; }

}  // namespace

std::string BufferPool::Get() {
  {
    runtime::LockGuard lock(mu_);
    if (!free_.empty()) {
      std::string buffer = std::move(free_.back());
      free_.pop_back();
      return buffer;
    }
  }
  std::string buffer;
  buffer.reserve(512);
  return buffer;
}

void BufferPool::Put(std::string buffer) {
  if (buffer.capacity() > kMaxCapacity) return;
  buffer.clear();
  runtime::LockGuard lock(mu_);
  if (free_.size() < kMaxBuffers) free_.push_back(std::move(buffer));
}

BufferPool& BufferPool::Shared() {
  static BufferPool* pool = new BufferPool;
  return *pool;
}

PooledBuffer::PooledBuffer() {
  if (!threadBufferGone && !threadBuffer.lent) {
    threadBuffer.lent = true;
    buffer_ = &threadBuffer.buffer;
  } else {
    spare_ = BufferPool::Shared().Get();
    buffer_ = &spare_;
  }
}

PooledBuffer::~PooledBuffer() {
  if (buffer_ == &spare_) {
    BufferPool::Shared().Put(std::move(spare_));
    return;
  }
  if (buffer_->capacity() > BufferPool::kMaxCapacity) {
    *buffer_ = std::string();
  } else {
    buffer_->clear();
  }
  threadBuffer.lent = false;
}

}  // namespace cliframe::structlog::internal
