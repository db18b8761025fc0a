#include "cliframe/prof/internal/threads/stack_request.hpp"

#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/threads/stack.hpp"
#include "cliframe/prof/internal/threads/task_list.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof::internal {

namespace {

// The slots the signal handlers write into, one per thread asked at once.
// They are plain data, constant-initialised, so that nothing runs before
// the first request and a handler never meets a half-built slot.
struct Slot {
  // The thread asked; kClaimed once its handler has taken the slot;
  // kWritten once the frames are in (stored with release, so that a
  // requester that loads it with acquire sees them whole); 0 when free.
  std::atomic<pid_t> target{0};
  int depth = 0;
  void* frames[kMaxStackDepth + 2] = {};
};

constexpr pid_t kClaimed = -1;
constexpr pid_t kWritten = -2;
// The handler's own frame and the signal trampoline come before the
// interrupted code.
constexpr int kHandlerFrames = 2;

constinit Slot slots[kStackRequestsAtOnce];
constinit sem_t answered{};  // posted once by each handler that took a slot
// One request at a time. The handler never takes it: it only answers the
// request its holder made.
constinit runtime::Mutex requestMutex;

pid_t currentTid() { return pid_t(syscall(SYS_gettid)); }

// Async-signal-safe: backtrace is primed before the handler is installed,
// so it neither loads nor allocates here.
void onStackSignal(int) {
  int savedErrno = errno;
  pid_t self = currentTid();
  for (Slot& slot : slots) {
    pid_t expected = self;
    if (slot.target.load(std::memory_order_relaxed) != self) continue;
    if (!slot.target.compare_exchange_strong(expected, kClaimed)) continue;  // the request gave up just now
    slot.depth = backtrace(slot.frames, int(std::size(slot.frames)));
    slot.target.store(kWritten, std::memory_order_release);
    sem_post(&answered);
    break;
  }
  errno = savedErrno;
}

void installHandler() {
  PrimeUnwinder();  // loads the unwinder now, outside any handler
  sem_init(&answered, 0, 0);
  struct sigaction action {};
  action.sa_handler = onStackSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(StackSignal(), &action, nullptr);
}

// Waits for one handler's post until deadline; false on time-out.
bool waitAnswer(const timespec& deadline) {
  while (sem_clockwait(&answered, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

timespec deadlineAfter(std::chrono::milliseconds timeout) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  auto ns = std::chrono::nanoseconds(now.tv_nsec) + timeout;
  auto s = std::chrono::duration_cast<std::chrono::seconds>(ns);
  return timespec{now.tv_sec + time_t(s.count()), long((ns - s).count())};
}

// The threads that were sent the signal and did not answer: it may still
// be pending for them. Only these are checked for it, since reading the
// check (/proc/self/task/<tid>/status) costs more than the question
// itself. A thread leaves when it is found without the signal pending, or
// has ended; so there are never more than threads of the process. Guarded
// by requestMutex.
std::unordered_set<pid_t>& unanswered() {
  static auto* tids = new std::unordered_set<pid_t>;
  return *tids;
}

// Drops the threads that have ended from unanswered().
void forgetEnded() CLIFRAME_REQUIRES(requestMutex) {
  std::erase_if(unanswered(), [](pid_t tid) { return syscall(SYS_tgkill, getpid(), tid, 0) != 0 && errno == ESRCH; });
}

// Asks the threads of group, at most one per slot, and fills their replies.
void requestGroup(std::span<const pid_t> group, std::chrono::milliseconds timeout, StackReply* replies)
    CLIFRAME_REQUIRES(requestMutex) {
  size_t asked = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    StackReply& reply = replies[i];
    reply.answer = StackAnswer::kSilent;
    auto owed = unanswered().find(group[i]);
    if (owed != unanswered().end()) {
      // A thread that blocks the signal keeps the first one pending,
      // unanswered; more would only queue up behind it. (The mask itself
      // tells nothing: the signal is also blocked while the handler of the
      // last request returns.)
      std::optional<bool> pending = SignalPending(group[i], StackSignal());
      if (pending && *pending) continue;
      unanswered().erase(owed);
      if (!pending) {
        reply.answer = StackAnswer::kGone;
        continue;
      }
    }
    slots[i].target.store(group[i]);
    if (syscall(SYS_tgkill, getpid(), group[i], StackSignal()) != 0) {
      slots[i].target.store(0);
      if (errno == ESRCH) reply.answer = StackAnswer::kGone;
      continue;
    }
    ++asked;
  }
  const timespec deadline = deadlineAfter(timeout);
  size_t posts = 0;
  while (posts < asked && waitAnswer(deadline)) ++posts;
  // Too late for the slots no handler has taken; a handler that took one
  // is running and about to post, so its answer is waited for.
  size_t taken = 0;
  for (size_t i = 0; i < group.size(); ++i) {
    pid_t expected = group[i];
    if (slots[i].target.load() == 0) continue;
    if (slots[i].target.compare_exchange_strong(expected, 0)) {
      unanswered().insert(group[i]);
      continue;
    }
    ++taken;
  }
  for (; posts < taken; ++posts) {
    while (sem_wait(&answered) != 0) {
    }
  }
  for (size_t i = 0; i < group.size(); ++i) {
    if (slots[i].target.load(std::memory_order_acquire) != kWritten) continue;
    StackReply& reply = replies[i];
    reply.answer = StackAnswer::kAnswered;
    for (int f = kHandlerFrames; f < slots[i].depth; ++f) {
      reply.stack.push_back(reinterpret_cast<uintptr_t>(slots[i].frames[f]));
    }
    slots[i].target.store(0);
  }
}

}  // namespace

std::vector<StackReply> RequestStacks(std::span<const pid_t> tids, std::chrono::milliseconds timeout) {
  static std::once_flag installed;
  std::call_once(installed, installHandler);
  std::vector<StackReply> replies(tids.size());
  runtime::LockGuard lock(requestMutex);
  forgetEnded();
  for (size_t at = 0; at < tids.size(); at += kStackRequestsAtOnce) {
    requestGroup(tids.subspan(at, std::min(kStackRequestsAtOnce, tids.size() - at)), timeout, &replies[at]);
  }
  return replies;
}

}  // namespace cliframe::prof::internal
