// Threads: a snapshot of every thread of the process with its stack (the
// "goroutine" profile; here a goroutine is a thread). The framework starts
// its threads with runtime::StartThread, through whose observer the
// profiler remembers the stack that started each, for the "threadcreate"
// profile.
//
// A snapshot asks each thread with the real-time signal SIGRTMIN + 4, whose
// handler (installed by the first snapshot, with SA_RESTART) records the
// stack with backtrace(); the program must leave that signal to it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::prof {

// One thread of the process as a snapshot saw it.
struct ThreadSample {
  pid_t tid;
  std::string name;  // from /proc/self/task/<tid>/comm
  char state;        // the scheduler's state letter: R, S, D, T, t, Z, ...; '?' unknown
  std::vector<uintptr_t> stack;  // return addresses, innermost first; empty unless answered
  bool answered;     // false: the thread had the signal blocked, or did not answer in time
};

// How long a snapshot waits for one thread's stack.
inline constexpr std::chrono::milliseconds kStackAnswerTimeout{100};

// Every thread of the process, the caller's own included, in order of id.
// Each is asked for its stack by a real-time signal sent with tgkill, whose
// handler is installed on the first call; a thread that has the signal
// blocked, is stopped or does not answer within kStackAnswerTimeout is
// listed without a stack, never waited for longer. A thread that ends
// meanwhile is left out. Snapshots are serialised; thread-safe.
std::vector<ThreadSample> SnapshotThreads();

// Moved to cliframe/runtime/thread_start.hpp; named here too for one release.
using runtime::StartThread;

}  // namespace cliframe::prof
