// Hooks: how a profiler watches the runtime's locks and threads without the
// runtime knowing it. The runtime offers a place for each observer; the
// profiler fills it when it first needs it, and the locks and the thread
// starter call whatever is there.
//
// Each hook is one atomic pointer, read with one load by any thread at any
// time, and meant to be set once (a later call replaces it; a call already
// under way may still reach the previous one).
#pragma once

#include <chrono>

namespace cliframe::runtime {

// What waited: a lock that found itself taken, or a condition variable.
enum class WaitKind { kLock, kCondition };

// One timed wait of a runtime lock (Mutex, SharedMutex, SpinningMutex) or
// condition variable (ConditionVariable).
struct ContentionEvent {
  WaitKind kind;
  std::chrono::nanoseconds waited;  // from the first attempt to the acquisition (or the wake-up)
  // The return address of the lock's slow path: the waiting stack starts at
  // this frame (the lock call, or its caller where the lock call was
  // inlined), so that frames of the recording itself can be cut off.
  void* caller;
  const void* lock;  // the lock or condition variable that waited
};

// Receives each timed wait, on the waiting thread; for a lock, with the
// lock held. It must not wait on a runtime lock, and must not throw (what
// it cannot record, it drops).
using ContentionRecorder = void (*)(const ContentionEvent& event) noexcept;

// Makes recorder the receiver of the timed waits; null removes it.
// Thread-safe.
void RegisterContentionRecorder(ContentionRecorder recorder) noexcept;

// Says which waits are timed: locks, the contended acquisitions of the
// locks; conditions, the waits of condition variables. Both start off, and
// off a lock costs one relaxed load more than its std counterpart.
// Thread-safe.
void SetContentionRecording(bool locks, bool conditions) noexcept;

// Called by StartThread on the starting thread once the new thread exists
// (a profiler records the starting stack there). It may throw, as the
// start itself may.
using ThreadStartObserver = void (*)();

// Makes observer the one StartThread calls; null removes it. Thread-safe.
void RegisterThreadStartObserver(ThreadStartObserver observer) noexcept;

// The thread-start observer of the profiler linked into the program, which
// StartThread calls before the registered one. Defined by prof's thread
// profiles; StartThread refers to it weakly, so the linker resolves it: a
// program that links the thread profiles has every thread counted from the
// first, with no work before main, and one that does not finds nothing.
void LinkedThreadStartObserver();

}  // namespace cliframe::runtime
