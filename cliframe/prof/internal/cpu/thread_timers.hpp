// Do not depend on directly: a CPU-time timer on every thread of the
// process, each sending SIGPROF to its own thread once per period of that
// thread's processor time.
//
// Each timer is made with timer_create on the thread's own CPU clock
// (the kernel's per-thread clock id of its tid) and SIGEV_THREAD_ID aimed at
// it, so that every thread is sampled for exactly the time it ran, however
// many run at once. A thread that has ended is recognised by its timer,
// which the kernel disarms then, not by its tid, which a new thread may
// get. Where the kernel gives no per-thread timers, one process timer
// (setitimer ITIMER_PROF) samples whichever thread it lands on instead.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cliframe::prof::internal::cpu {

// The timers of one profile. Used by the profiler's thread only.
class ThreadTimers {
 public:
  // Timers of period nanoseconds. except is a thread to leave unsampled
  // (the profiler's own thread).
  ThreadTimers(int64_t periodNanos, pid_t except);
  ~ThreadTimers();
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;

  // Arms a timer on every thread that has none yet, and deletes the timers
  // of threads that have ended. On the first call, when no per-thread timer
  // can be made, arms the process timer instead (FallbackReason says why).
  void Refresh();

  // A thread that started after the first Refresh (and was not refused a
  // timer before) and ran before a later one gave it its timer: its name and the CPU time it spent meanwhile,
  // which no sample can show.
  struct Unsampled {
    std::string threadName;
    int64_t nanos;
  };

  // The threads given a timer since the last call that had run unsampled.
  std::vector<Unsampled> TakeUnsampled() { return std::move(unsampled_); }

  // Deletes every timer, or disarms the process timer.
  void StopAll();

  // The threads that have a timer now.
  size_t Armed() const { return timers_.size(); }

  // Why the process timer samples instead of per-thread timers; empty when
  // it does not.
  const std::string& FallbackReason() const { return fallbackReason_; }

  // Threads that no timer could be made for although they ran, and the
  // last reason.
  size_t Refused() const { return refused_.size(); }
  const std::string& RefusedReason() const { return refusedReason_; }

 private:
  // A timer for tid's clock, armed; false when it cannot be had.
  bool arm(pid_t tid, timer_t* timer, int* error) const;
  bool ended(timer_t timer) const;

  // The ids listed by /proc/self/task, read through a descriptor kept open
  // for the profile (a scan every 10 ms would otherwise spend most of its
  // time opening it); empty when /proc cannot be read.
  std::vector<pid_t> threadIds();

  int64_t periodNanos_;
  pid_t except_;
  int taskDirectory_ = -1;
  bool started_ = false;
  bool processTimer_ = false;
  std::string fallbackReason_;
  std::unordered_set<pid_t> refused_;
  std::string refusedReason_;
  std::unordered_map<pid_t, timer_t> timers_;
  std::vector<Unsampled> unsampled_;
};

}  // namespace cliframe::prof::internal::cpu
