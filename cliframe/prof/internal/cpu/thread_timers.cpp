#include "cliframe/prof/internal/cpu/thread_timers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cliframe/base/errno_text.hpp"
#include "cliframe/prof/internal/threads/proc_file.hpp"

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

ThreadTimers::~ThreadTimers() {
  StopAll();
  if (taskDirectory_ >= 0) close(taskDirectory_);
}

std::vector<pid_t> ThreadTimers::threadIds() {
  std::vector<pid_t> tids;
  if (taskDirectory_ < 0) taskDirectory_ = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (taskDirectory_ < 0 || lseek(taskDirectory_, 0, SEEK_SET) != 0) return tids;
  alignas(8) char entries[4096];
  for (;;) {
    long got = syscall(SYS_getdents64, taskDirectory_, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      char* end = nullptr;
      long tid = std::strtol(name, &end, 10);
      if (tid > 0 && *end == '\0') tids.push_back(pid_t(tid));
      at += length;
    }
  }
  return tids;
}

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
  std::vector<pid_t> tids = threadIds();
  for (pid_t tid : tids) {
    if (tid == except_ || timers_.count(tid) != 0) continue;
    timer_t timer;
    int error = 0;
    if (arm(tid, &timer, &error)) {
      timers_.emplace(tid, timer);
      // A thread new since the first scan started during the profile:
      // what it ran before its timer counted from now is the profile's too.
      timespec ran{};
      if (started_ && refused_.count(tid) == 0 && clock_gettime(threadCpuClock(tid), &ran) == 0) {
        int64_t nanos = int64_t(ran.tv_sec) * 1'000'000'000 + ran.tv_nsec;
        std::optional<std::string> name = ReadProcFile("/proc/self/task/" + std::to_string(tid) + "/comm", 64);
        if (name && !name->empty() && name->back() == '\n') name->pop_back();
        if (nanos > 0) unsampled_.push_back({name.value_or(""), nanos});
      }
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
