#include "cliframe/prof/internal/cpu/thread_timers.hpp"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "cliframe/base/errno_text.hpp"
#include "cliframe/prof/internal/task_list.hpp"

namespace cliframe::prof::internal::cpu {

namespace {

// The kernel's clock id for the CPU time of the thread tid: the id's
// complement shifted left by three, with the "per thread" bit (4) and the
// "scheduler time" clock (2), as pthread_getcpuclockid makes it from a
// pthread_t, which a thread known only by its tid does not have.
clockid_t threadCpuClock(pid_t tid) { return clockid_t((~unsigned(tid)) << 3) | 6; }

timespec toTimespec(int64_t nanos) { return {time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)}; }

}  // namespace

ThreadTimers::ThreadTimers(int64_t periodNanos, pid_t except) : periodNanos_(periodNanos), except_(except) {}

ThreadTimers::~ThreadTimers() { StopAll(); }

bool ThreadTimers::arm(pid_t tid, timer_t* timer, int* error) const {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGPROF;
  event._sigev_un._tid = tid;
  if (timer_create(threadCpuClock(tid), &event, timer) != 0) {
    *error = errno;
    return false;
  }
  itimerspec every{toTimespec(periodNanos_), toTimespec(periodNanos_)};
  if (timer_settime(*timer, 0, &every, nullptr) != 0) {
    *error = errno;
    timer_delete(*timer);
    return false;
  }
  return true;
}

bool ThreadTimers::ended(timer_t timer) const {
  // Armed, a timer always has its interval; the kernel disarms the timer
  // of a thread that has ended, interval and all.
  itimerspec now{};
  if (timer_gettime(timer, &now) != 0) return true;
  return now.it_interval.tv_sec == 0 && now.it_interval.tv_nsec == 0 && now.it_value.tv_sec == 0 &&
         now.it_value.tv_nsec == 0;
}

void ThreadTimers::Refresh() {
  if (processTimer_) return;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (ended(it->second)) {
      timer_delete(it->second);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<pid_t> tids = ThreadIds();
  for (pid_t tid : tids) {
    if (tid == except_ || timers_.count(tid) != 0) continue;
    timer_t timer;
    int error = 0;
    if (arm(tid, &timer, &error)) {
      timers_.emplace(tid, timer);
      continue;
    }
    // A thread gone since the list was read has no clock any more.
    if (error == EINVAL || error == ESRCH) continue;
    if (!started_ && timers_.empty()) {
      // The kernel gives no per-thread timers (or refuses them): sample the
      // process as a whole.
      fallbackReason_ = ErrnoText(error);
      int64_t micros = std::max<int64_t>(1, periodNanos_ / 1000);
      timeval period{time_t(micros / 1'000'000), suseconds_t(micros % 1'000'000)};
      itimerval every{period, period};
      setitimer(ITIMER_PROF, &every, nullptr);
      processTimer_ = true;
      for (auto& [_, t] : timers_) timer_delete(t);
      timers_.clear();
      return;
    }
    if (refused_.insert(tid).second) refusedReason_ = ErrnoText(error);
  }
  started_ = true;
}

void ThreadTimers::StopAll() {
  for (auto& [tid, timer] : timers_) timer_delete(timer);
  timers_.clear();
  if (processTimer_) {
    itimerval off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    processTimer_ = false;
  }
}

}  // namespace cliframe::prof::internal::cpu
