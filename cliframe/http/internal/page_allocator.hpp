// Do not depend on directly: the allocator of the server's request
// buffers. A large block comes straight from the system (mmap) and goes
// back to it when released, so that a large or hostile request leaves no
// memory behind: malloc would keep it in the arena of the connection's
// thread, and the server has a thread, and so possibly an arena, per
// connection.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace cliframe::http::internal {

// Blocks of at least this many bytes are mapped pages of their own.
inline constexpr size_t kPageAllocatorDirect = 64 << 10;

template <class T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  // Raises std::bad_alloc when the system has no memory to give.
  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kPageAllocatorDirect) return static_cast<T*>(::operator new(bytes));
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) noexcept {
    size_t bytes = n * sizeof(T);
    if (bytes < kPageAllocatorDirect) {
      ::operator delete(p);
    } else {
      (void)::munmap(p, bytes);  // fails only for a block this allocator did not map
    }
  }

  friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

}  // namespace cliframe::http::internal
