// cliframe::heap: the program's malloc and operator new families, which
// forward to glibc's own (its exported __libc_* functions) and hand the
// allocations whose countdown runs out to the sampler. An allocation the
// sampler does not take costs one thread-local decrement and compare
// beyond glibc's work, a free one range check.
//
// The C library calls malloc through its PLT, so what it and every library
// loaded later allocate comes here too. When the malloc next in the
// lookup order is not glibc's (tcmalloc preloaded), every function
// forwards to that allocator and nothing is sampled. mallopt, malloc_trim
// and mallinfo2 are glibc's and act on glibc's heap only.
#include <dlfcn.h>
#include <errno.h>
#include <gnu/libc-version.h>
#include <malloc.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

#include "cliframe/prof/internal/heap/sampler.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"

extern "C" {
void* __libc_malloc(size_t size) noexcept;
void __libc_free(void* p) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void* __libc_memalign(size_t align, size_t size) noexcept;
void* __libc_valloc(size_t size) noexcept;
void* __libc_pvalloc(size_t size) noexcept;
}

namespace cliframe::prof::internal::heap {
namespace {

// The functions that do the work, glibc's or the deferred-to allocator's.
// None throws: noexcept lets the forwarding calls be jumps.
struct Functions {
  void* (*malloc)(size_t) noexcept;
  void (*free)(void*) noexcept;
  void* (*calloc)(size_t, size_t) noexcept;
  void* (*realloc)(void*, size_t) noexcept;
  void* (*memalign)(size_t, size_t) noexcept;
  void* (*valloc)(size_t) noexcept;
  void* (*pvalloc)(size_t) noexcept;
  size_t (*usableSize)(void*) noexcept;
};

size_t pageSize() noexcept {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

// For an allocator without them.
inline const Functions* active() noexcept;
void* vallocByMemalign(size_t size) noexcept { return active()->memalign(pageSize(), size); }
void* pvallocByMemalign(size_t size) noexcept {
  size_t page = pageSize();
  if (size > SIZE_MAX - page) {
    errno = ENOMEM;
    return nullptr;
  }
  return active()->memalign(page, (size + page - 1) & ~(page - 1));
}
size_t noUsableSize(void*) noexcept { return 0; }

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// glibc's malloc_usable_size, which has no __libc_ name: looked up at its
// first use, so that start-up makes one look-up in the loader, not two.
size_t glibcUsableSize(void* p) noexcept {
  using Function = size_t (*)(void*) noexcept;
  static constinit std::atomic<Function> found{nullptr};
  Function f = found.load(std::memory_order_acquire);
  if (f == nullptr) {
    ProfilingSignalsBlocked blocked;
    f = next<Function>("malloc_usable_size");
    if (f == nullptr) f = noUsableSize;
    found.store(f, std::memory_order_release);
  }
  return f(p);
}

constinit Functions glibc{__libc_malloc,   __libc_free,   __libc_calloc,  __libc_realloc,
                          __libc_memalign, __libc_valloc, __libc_pvalloc, glibcUsableSize};
constinit Functions deferred{};

// Resolved at the first call of any function, which goes through the
// stubs below. Decided once, by one thread; another thread's first call
// meanwhile waits, and a call made by the deciding thread itself (by the
// loader, for dlsym) goes to glibc.
const Functions* resolve() noexcept;
constexpr Functions stubs{
    [](size_t size) noexcept { return resolve()->malloc(size); },
    [](void* p) noexcept { resolve()->free(p); },
    [](size_t count, size_t size) noexcept { return resolve()->calloc(count, size); },
    [](void* p, size_t size) noexcept { return resolve()->realloc(p, size); },
    [](size_t align, size_t size) noexcept { return resolve()->memalign(align, size); },
    [](size_t size) noexcept { return resolve()->valloc(size); },
    [](size_t size) noexcept { return resolve()->pvalloc(size); },
    [](void* p) noexcept { return resolve()->usableSize(p); },
};
constinit std::atomic<const Functions*> resolved{&stubs};
// The two calls nearly every allocation makes, each one load from here,
// on a cache line that nothing written shares.
struct alignas(64) Forwarding {
  std::atomic<decltype(Functions::malloc)> malloc{stubs.malloc};
  std::atomic<decltype(Functions::free)> free{stubs.free};
};
constinit Forwarding forward;
constinit std::atomic<bool> resolving{false};
constinit thread_local bool resolvingHere = false;

// Whether f lies in the C library. Not by comparing with __libc_malloc: a
// preloaded tcmalloc defines that name too. _dl_find_object reads the
// loader's table of objects, without the symbol tables dladdr would scan.
bool inGlibc(void* f) {
  dl_find_object of{}, glibcObject{};
  return _dl_find_object(f, &of) == 0 &&
         _dl_find_object(reinterpret_cast<void*>(&gnu_get_libc_version), &glibcObject) == 0 &&
         of.dlfo_link_map == glibcObject.dlfo_link_map;
}

[[gnu::cold, gnu::noinline]] const Functions* resolve() noexcept {
  if (resolvingHere) return &glibc;
  if (resolving.exchange(true, std::memory_order_acquire)) {
    while (resolved.load(std::memory_order_acquire) == &stubs) sched_yield();
    return resolved.load(std::memory_order_acquire);
  }
  resolvingHere = true;
  // The loader's lock is held in here: no profiling signal may land.
  ProfilingSignalsBlocked blocked;
  void* nextMalloc = next<void*>("malloc");
  const Functions* chosen = &glibc;
  if (nextMalloc != nullptr && !inGlibc(nextMalloc)) {
    deferred.malloc = reinterpret_cast<decltype(deferred.malloc)>(nextMalloc);
    deferred.free = next<decltype(deferred.free)>("free");
    deferred.calloc = next<decltype(deferred.calloc)>("calloc");
    deferred.realloc = next<decltype(deferred.realloc)>("realloc");
    deferred.memalign = next<decltype(deferred.memalign)>("memalign");
    deferred.valloc = next<decltype(deferred.valloc)>("valloc");
    deferred.pvalloc = next<decltype(deferred.pvalloc)>("pvalloc");
    deferred.usableSize = next<decltype(deferred.usableSize)>("malloc_usable_size");
    if (deferred.valloc == nullptr) deferred.valloc = vallocByMemalign;
    if (deferred.pvalloc == nullptr) deferred.pvalloc = pvallocByMemalign;
    if (deferred.usableSize == nullptr) deferred.usableSize = noUsableSize;
    // An allocator that cannot free or align is not one to defer to.
    if (deferred.free != nullptr && deferred.calloc != nullptr && deferred.realloc != nullptr &&
        deferred.memalign != nullptr) {
      chosen = &deferred;
    }
  }
  SetAllocator(chosen == &glibc ? Allocator::kSampled : Allocator::kDeferred, chosen == &glibc ? nullptr : nextMalloc);
  resolvingHere = false;
  forward.malloc.store(chosen->malloc, std::memory_order_relaxed);
  forward.free.store(chosen->free, std::memory_order_relaxed);
  resolved.store(chosen, std::memory_order_release);
  return chosen;
}

inline const Functions* active() noexcept { return resolved.load(std::memory_order_acquire); }

inline uintptr_t returnAddress(void* address) noexcept { return reinterpret_cast<uintptr_t>(address); }

// The slow paths, apart so that the fast ones are a decrement, a compare
// and a jump.
[[gnu::noinline]] void* allocateSampled(size_t size, uintptr_t caller) noexcept {
  if (void* p = SampleAllocation(size, 0, false, caller)) return p;
  return active()->malloc(size);
}

// malloc's slow path, which malloc jumps to: its return address is then
// malloc's caller, which malloc need not look up on its fast path. (Were
// it called instead, the stack would start at malloc's own frame.)
[[gnu::noinline]] void* mallocSampled(size_t size) noexcept {
  return allocateSampled(size, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

[[gnu::noinline]] void* allocateZeroedSampled(size_t count, size_t total, uintptr_t caller) noexcept {
  if (void* p = SampleAllocation(total, 0, true, caller)) return p;
  return active()->calloc(count, total / count);
}

// glibc's memalign takes an alignment that is not a power of two as the
// next one.
[[gnu::noinline]] void* allocateAlignedSampled(size_t align, size_t size, uintptr_t caller) noexcept {
  if (align <= kMaxSampledAlignment) {
    if (void* p = SampleAllocation(size, std::bit_ceil(align), false, caller)) return p;
  } else {
    (void)NextSample(size);  // more strictly aligned than a slot can be: lost
  }
  return active()->memalign(align, size);
}

inline void* allocate(size_t size, uintptr_t caller) noexcept {
  if (CountdownExpired(size)) [[unlikely]]
    return allocateSampled(size, caller);
  return forward.malloc.load(std::memory_order_relaxed)(size);
}

inline void* allocateZeroed(size_t count, size_t size, uintptr_t caller) noexcept {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  if (CountdownExpired(total)) [[unlikely]]
    return allocateZeroedSampled(count, total, caller);
  return active()->calloc(count, size);
}

inline void* allocateAligned(size_t align, size_t size, uintptr_t caller) noexcept {
  if (CountdownExpired(size)) [[unlikely]]
    return allocateAlignedSampled(align, size, caller);
  return active()->memalign(align, size);
}

inline void release(void* p) noexcept {
  if (InRegion(p)) [[unlikely]] {
    FreeSampled(p);
    return;
  }
  forward.free.load(std::memory_order_relaxed)(p);
}

inline size_t usableSize(void* p) noexcept {
  if (p == nullptr) return 0;
  if (InRegion(p)) [[unlikely]]
    return RegionUsableSize(p);
  return active()->usableSize(p);
}

// Moves the contents of p into a block of its own choosing: a sampled one
// when the countdown says so, glibc's when p is sampled.
void* reallocate(void* p, size_t size, uintptr_t caller) noexcept {
  if (p == nullptr) return allocate(size, caller);
  if (size == 0) {  // glibc frees and returns null
    release(p);
    return nullptr;
  }
  bool sampled = InRegion(p);
  void* moved = nullptr;
  if (CountdownExpired(size)) [[unlikely]]
    moved = SampleAllocation(size, 0, false, caller);
  if (moved == nullptr && !sampled) return active()->realloc(p, size);
  if (moved == nullptr) moved = active()->malloc(size);
  if (moved == nullptr) return nullptr;
  size_t old = sampled ? SampledSize(p) : active()->usableSize(p);
  std::memcpy(moved, p, old < size ? old : size);
  release(p);
  return moved;
}

// operator new: asks the new-handler until it gets memory or there is none.
inline void* allocateOrHandle(size_t size, size_t align, bool nothrow, uintptr_t caller) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = align == 0 ? allocate(size, caller) : allocateAligned(align, size, caller);
    if (p != nullptr) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    if (!nothrow) {
      handler();
      continue;
    }
    try {
      handler();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
}

}  // namespace
}  // namespace cliframe::prof::internal::heap

namespace h = cliframe::prof::internal::heap;

#define CLIFRAME_CALLER h::returnAddress(__builtin_return_address(0))
#define CLIFRAME_EXPORT extern "C" __attribute__((visibility("default")))

CLIFRAME_EXPORT void* malloc(size_t size) noexcept {
  if (h::CountdownExpired(size)) [[unlikely]]
    return h::mallocSampled(size);
  return h::forward.malloc.load(std::memory_order_relaxed)(size);
}

CLIFRAME_EXPORT void free(void* p) noexcept { h::release(p); }

CLIFRAME_EXPORT void* calloc(size_t count, size_t size) noexcept {
  return h::allocateZeroed(count, size, CLIFRAME_CALLER);
}

CLIFRAME_EXPORT void* realloc(void* p, size_t size) noexcept { return h::reallocate(p, size, CLIFRAME_CALLER); }

CLIFRAME_EXPORT void* reallocarray(void* p, size_t count, size_t size) noexcept {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return h::reallocate(p, total, CLIFRAME_CALLER);
}

CLIFRAME_EXPORT void* memalign(size_t align, size_t size) noexcept {
  return h::allocateAligned(align, size, CLIFRAME_CALLER);
}

CLIFRAME_EXPORT void* aligned_alloc(size_t align, size_t size) noexcept {
  return h::allocateAligned(align, size, CLIFRAME_CALLER);
}

CLIFRAME_EXPORT int posix_memalign(void** out, size_t align, size_t size) noexcept {
  if (align % sizeof(void*) != 0 || !std::has_single_bit(align)) return EINVAL;
  int saved = errno;
  void* p = h::allocateAligned(align, size, CLIFRAME_CALLER);
  errno = saved;
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

CLIFRAME_EXPORT void* valloc(size_t size) noexcept {
  uintptr_t caller = CLIFRAME_CALLER;
  if (h::CountdownExpired(size)) [[unlikely]] {
    if (void* p = h::SampleAllocation(size, h::pageSize(), false, caller)) return p;
  }
  return h::active()->valloc(size);
}

CLIFRAME_EXPORT void* pvalloc(size_t size) noexcept {
  uintptr_t caller = CLIFRAME_CALLER;
  size_t page = h::pageSize();
  if (size <= SIZE_MAX - page && h::CountdownExpired(size)) [[unlikely]] {
    size_t rounded = (size + page - 1) & ~(page - 1);
    if (void* p = h::SampleAllocation(rounded == 0 ? page : rounded, page, false, caller)) return p;
  }
  return h::active()->pvalloc(size);
}

CLIFRAME_EXPORT size_t malloc_usable_size(void* p) noexcept { return h::usableSize(p); }

#define CLIFRAME_NEW __attribute__((visibility("default")))

CLIFRAME_NEW void* operator new(size_t size) { return h::allocateOrHandle(size, 0, false, CLIFRAME_CALLER); }
CLIFRAME_NEW void* operator new[](size_t size) { return h::allocateOrHandle(size, 0, false, CLIFRAME_CALLER); }
CLIFRAME_NEW void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return h::allocateOrHandle(size, 0, true, CLIFRAME_CALLER);
}
CLIFRAME_NEW void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return h::allocateOrHandle(size, 0, true, CLIFRAME_CALLER);
}
CLIFRAME_NEW void* operator new(size_t size, std::align_val_t align) {
  return h::allocateOrHandle(size, size_t(align), false, CLIFRAME_CALLER);
}
CLIFRAME_NEW void* operator new[](size_t size, std::align_val_t align) {
  return h::allocateOrHandle(size, size_t(align), false, CLIFRAME_CALLER);
}
CLIFRAME_NEW void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return h::allocateOrHandle(size, size_t(align), true, CLIFRAME_CALLER);
}
CLIFRAME_NEW void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return h::allocateOrHandle(size, size_t(align), true, CLIFRAME_CALLER);
}

CLIFRAME_NEW void operator delete(void* p) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete(void* p, const std::nothrow_t&) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p, const std::nothrow_t&) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete(void* p, size_t) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p, size_t) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete(void* p, std::align_val_t) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p, std::align_val_t) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete(void* p, size_t, std::align_val_t) noexcept { h::release(p); }
CLIFRAME_NEW void operator delete[](void* p, size_t, std::align_val_t) noexcept { h::release(p); }
