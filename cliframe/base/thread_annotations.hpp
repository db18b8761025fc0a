// Thread-safety annotations: what clang's -Wthread-safety analysis reads to
// check at compile time that data is touched only with its lock held and
// that locks are taken and released in pairs. Under clang each macro is
// the attribute of the same meaning; under any other compiler it expands
// to nothing.
//
//   class CLIFRAME_CAPABILITY("mutex") M   M is a lock
//   class CLIFRAME_SCOPED_CAPABILITY G     G holds a lock for a scope
//   T x CLIFRAME_GUARDED_BY(mu);           x is touched only with mu held
//   T* p CLIFRAME_PT_GUARDED_BY(mu);       *p is touched only with mu held
//   f() CLIFRAME_REQUIRES(mu)              the caller holds mu (exclusively)
//   f() CLIFRAME_REQUIRES_SHARED(mu)       the caller holds mu, shared at least
//   f() CLIFRAME_EXCLUDES(mu)              the caller does not hold mu (f takes it)
//   f() CLIFRAME_ACQUIRE(...), CLIFRAME_ACQUIRE_SHARED(...),
//       CLIFRAME_TRY_ACQUIRE(ok, ...), CLIFRAME_TRY_ACQUIRE_SHARED(ok, ...),
//       CLIFRAME_RELEASE(...), CLIFRAME_RELEASE_SHARED(...)
//                                          f takes or drops the lock (this
//                                          one, for a lock's own members)
//   f() CLIFRAME_NO_THREAD_SAFETY_ANALYSIS the body is not checked: only
//                                          where the analysis cannot follow
//                                          the pattern, with the reason beside
#pragma once

#if defined(__clang__)
#define CLIFRAME_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CLIFRAME_THREAD_ANNOTATION(x)
#endif

#define CLIFRAME_CAPABILITY(name) CLIFRAME_THREAD_ANNOTATION(capability(name))
#define CLIFRAME_SCOPED_CAPABILITY CLIFRAME_THREAD_ANNOTATION(scoped_lockable)
#define CLIFRAME_GUARDED_BY(x) CLIFRAME_THREAD_ANNOTATION(guarded_by(x))
#define CLIFRAME_PT_GUARDED_BY(x) CLIFRAME_THREAD_ANNOTATION(pt_guarded_by(x))
#define CLIFRAME_REQUIRES(...) CLIFRAME_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define CLIFRAME_REQUIRES_SHARED(...) CLIFRAME_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define CLIFRAME_EXCLUDES(...) CLIFRAME_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define CLIFRAME_ACQUIRE(...) CLIFRAME_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define CLIFRAME_ACQUIRE_SHARED(...) CLIFRAME_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define CLIFRAME_TRY_ACQUIRE(...) CLIFRAME_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define CLIFRAME_TRY_ACQUIRE_SHARED(...) CLIFRAME_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#define CLIFRAME_RELEASE(...) CLIFRAME_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define CLIFRAME_RELEASE_SHARED(...) CLIFRAME_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define CLIFRAME_NO_THREAD_SAFETY_ANALYSIS CLIFRAME_THREAD_ANNOTATION(no_thread_safety_analysis)
