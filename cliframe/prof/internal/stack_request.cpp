#include "cliframe/prof/internal/stack_request.hpp"

#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>

#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/stack.hpp"
#include "cliframe/prof/internal/task_list.hpp"
#include "cliframe/prof/mutex.hpp"

namespace cliframe::prof::internal {

namespace {

// The slot the signal handler writes into, one request at a time. It is
// plain data, constant-initialised, so that nothing runs before the first
// request and the handler never meets a half-built slot.
struct Slot {
  // The thread asked, kClaimed once its handler has taken the slot, 0 when
  // no request is open.
  std::atomic<pid_t> target{0};
  // Stored (release) after the frames, so that a requester that loads it
  // (acquire) once the handler has posted sees them whole.
  std::atomic<int> depth{0};
  void* frames[kMaxStackDepth + 2] = {};
  sem_t answered{};
};

constexpr pid_t kClaimed = -1;
// The handler's own frame and the signal trampoline come before the
// interrupted code.
constexpr int kHandlerFrames = 2;

constinit Slot slot;
// One request at a time. The handler never takes it: it only answers the
// request its holder made.
constinit Mutex requestMutex;

pid_t currentTid() { return pid_t(syscall(SYS_gettid)); }

// Async-signal-safe: backtrace is primed before the handler is installed,
// so it neither loads nor allocates here.
void onStackSignal(int) {
  int savedErrno = errno;
  pid_t expected = currentTid();
  if (slot.target.compare_exchange_strong(expected, kClaimed)) {
    slot.depth.store(backtrace(slot.frames, int(std::size(slot.frames))), std::memory_order_release);
    sem_post(&slot.answered);
  }
  errno = savedErrno;
}

void installHandler() {
  PrimeUnwinder();  // loads the unwinder now, outside any handler
  sem_init(&slot.answered, 0, 0);
  struct sigaction action {};
  action.sa_handler = onStackSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(StackSignal(), &action, nullptr);
}

// Waits for the handler's post until deadline; false on time-out.
bool waitAnswer(const timespec& deadline) {
  while (sem_clockwait(&slot.answered, CLOCK_MONOTONIC, &deadline) != 0) {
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

}  // namespace

StackAnswer RequestStack(pid_t tid, std::chrono::milliseconds timeout, std::vector<uintptr_t>* stack) {
  static std::once_flag installed;
  std::call_once(installed, installHandler);
  LockGuard lock(requestMutex);
  // A thread that blocks the signal keeps the first one pending, unanswered;
  // more would only queue up behind it. (The mask itself tells nothing: the
  // signal is also blocked while the handler of the last request returns.)
  std::optional<bool> pending = SignalPending(tid, StackSignal());
  if (!pending) return StackAnswer::kGone;
  if (*pending) return StackAnswer::kSilent;

  slot.target.store(tid);
  if (syscall(SYS_tgkill, getpid(), tid, StackSignal()) != 0) {
    slot.target.store(0);
    return errno == ESRCH ? StackAnswer::kGone : StackAnswer::kSilent;
  }
  if (!waitAnswer(deadlineAfter(timeout))) {
    // Too late, unless the handler took the slot just now: then it is
    // running and about to post.
    if (slot.target.exchange(0) != kClaimed) return StackAnswer::kSilent;
    while (sem_wait(&slot.answered) != 0) {
    }
  }
  slot.target.store(0);
  stack->clear();
  int depth = slot.depth.load(std::memory_order_acquire);
  for (int i = kHandlerFrames; i < depth; ++i) stack->push_back(reinterpret_cast<uintptr_t>(slot.frames[i]));
  return StackAnswer::kAnswered;
}

}  // namespace cliframe::prof::internal
