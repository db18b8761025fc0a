// Do not depend on directly: the allocator of the server's request
// buffers (the bytes read from a connection and the bodies read whole).
//
// Every block is charged to one budget for the whole process, so that
// however many clients send however large requests, the server holds at
// most kMaxBufferedRequestBytes of them at once; an allocation past the
// budget raises RequestBudgetExhausted, which the connection answers with
// 503.
//
// A large block comes straight from the system (mmap) and goes back to it
// when released, so that a large or hostile request leaves no memory
// behind: malloc would keep it in the arena of the connection's thread,
// and the server has a thread, and so possibly an arena, per connection.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace cliframe::http::internal {

// Blocks of at least this many bytes are mapped pages of their own.
inline constexpr size_t kPageAllocatorDirect = 64 << 10;

// Raised when a request buffer would take the process past its budget.
class RequestBudgetExhausted : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "request memory budget exhausted"; }
};

// Charges bytes to the process's request budget; false, charging
// nothing, when they do not fit. Thread-safe.
bool ChargeRequestBytes(size_t bytes) noexcept;
// Whether bytes would fit in the process's request budget now; charges
// nothing. Thread-safe.
bool RequestBytesFree(size_t bytes) noexcept;
// Gives back bytes charged before. Thread-safe.
void RefundRequestBytes(size_t bytes) noexcept;

template <class T>
struct RequestAllocator {
  using value_type = T;

  RequestAllocator() = default;
  template <class U>
  RequestAllocator(const RequestAllocator<U>&) noexcept {}

  // Raises RequestBudgetExhausted past the budget, std::bad_alloc when the
  // system has no memory to give.
  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (!ChargeRequestBytes(bytes)) throw RequestBudgetExhausted();
    try {
      if (bytes < kPageAllocatorDirect) return static_cast<T*>(::operator new(bytes));
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      return static_cast<T*>(p);
    } catch (...) {
      RefundRequestBytes(bytes);
      throw;
    }
  }

  void deallocate(T* p, size_t n) noexcept {
    size_t bytes = n * sizeof(T);
    if (bytes < kPageAllocatorDirect) {
      ::operator delete(p);
    } else {
      (void)::munmap(p, bytes);  // fails only for a block this allocator did not map
    }
    RefundRequestBytes(bytes);
  }

  friend bool operator==(const RequestAllocator&, const RequestAllocator&) { return true; }
};

}  // namespace cliframe::http::internal
