#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/prof/internal/threads/stack_request.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {
namespace {

// Threads that wait in a function of their own until released.
class ParkedThreads {
 public:
  ~ParkedThreads() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  // A late thread parks with the stack signal blocked and unblocks it,
  // still parked, at letLateOnesGo.
  void start(std::string name, void (*parkedIn)(ParkedThreads&), bool blockSignals = false, bool late = false) {
    if (late) ++late_;
    threads_.push_back(runtime::StartThread(std::move(name), [this, parkedIn, blockSignals, late] {
      if (blockSignals) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      if (late) {
        isLate_ = true;
        sigset_t stack = stackSignal();
        pthread_sigmask(SIG_BLOCK, &stack, nullptr);
      }
      parkedIn(*this);
    }));
  }

  // Lets the late threads unblock the stack signal; returns once they have
  // (a signal pending for them has then been handled).
  void letLateOnesGo() {
    std::unique_lock lock(mu_);
    lateGo_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return unblocked_ == late_; });
  }

  void waitParked() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return parked_ == threads_.size(); });
  }

  // Counted here, with the parking function already on the stack, so that
  // a snapshot after waitParked finds it there.
  void park() {
    std::unique_lock lock(mu_);
    ++parked_;
    cv_.notify_all();
    if (isLate_) {
      cv_.wait(lock, [&] { return lateGo_ || released_; });
      sigset_t stack = stackSignal();
      pthread_sigmask(SIG_UNBLOCK, &stack, nullptr);
      ++unblocked_;
      cv_.notify_all();
    }
    cv_.wait(lock, [&] { return released_; });
  }

 private:
  static sigset_t stackSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, internal::StackSignal());
    return set;
  }
  static thread_local bool isLate_;

  size_t late_ = 0;      // counted by start, on the caller's thread
  size_t unblocked_ = 0;  // guarded by mu_, as the rest
  bool lateGo_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  size_t parked_ = 0;
  bool released_ = false;
  std::vector<std::thread> threads_;
};

thread_local bool ParkedThreads::isLate_ = false;

// The barrier keeps the calls from becoming jumps that would leave no frame.
[[gnu::noinline]] void parkedInAlpha(ParkedThreads& p) { p.park(); asm volatile("" ::: "memory"); }
[[gnu::noinline]] void parkedInBeta(ParkedThreads& p) { p.park(); asm volatile("" ::: "memory"); }
[[gnu::noinline]] void parkedInGamma(ParkedThreads& p) { p.park(); asm volatile("" ::: "memory"); }

const ThreadSample* findNamed(const std::vector<ThreadSample>& threads, const std::string& name) {
  for (const ThreadSample& t : threads) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

bool stackHasFunction(const ThreadSample& thread, const std::string& function) {
  for (uintptr_t pc : thread.stack) {
    // Return addresses point after the call, maybe past the function's end.
    std::optional<Function> fn = FunctionForAddress(pc - 1);
    if (fn && fn->name.find(function) != std::string::npos) return true;
  }
  return false;
}

TEST(SnapshotThreadsTest, NamesEveryThreadWithItsStackAndListsASignalBlockedOneWithout) {
  ParkedThreads parked;
  parked.start("alpha-parked", parkedInAlpha);
  parked.start("beta-parked", parkedInBeta);
  parked.start("gamma-parked", parkedInGamma);
  parked.start("deaf", parkedInAlpha, /*blockSignals=*/true);
  parked.waitParked();

  auto start = std::chrono::steady_clock::now();
  std::vector<ThreadSample> threads = SnapshotThreads();
  auto took = std::chrono::steady_clock::now() - start;

  struct Case {
    const char* name;
    const char* function;
  } cases[] = {{"alpha-parked", "parkedInAlpha"}, {"beta-parked", "parkedInBeta"}, {"gamma-parked", "parkedInGamma"}};
  for (const Case& c : cases) {
    const ThreadSample* t = findNamed(threads, c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_TRUE(t->answered) << c.name;
    EXPECT_TRUE(stackHasFunction(*t, c.function)) << c.name;
    EXPECT_NE(std::string("RSD").find(t->state), std::string::npos) << c.name << " state " << t->state;
  }
  const ThreadSample* deaf = findNamed(threads, "deaf");
  ASSERT_NE(deaf, nullptr);
  EXPECT_FALSE(deaf->answered);
  EXPECT_TRUE(deaf->stack.empty());
  // Far beyond one time-out each, far below a hang.
  EXPECT_LT(took, std::chrono::seconds(5));
  // Asked again, the deaf thread still has the first question pending: it
  // is listed at once, and the signals do not queue up.
  start = std::chrono::steady_clock::now();
  std::vector<ThreadSample> again = SnapshotThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  deaf = findNamed(again, "deaf");
  ASSERT_NE(deaf, nullptr);
  EXPECT_FALSE(deaf->answered);

  pid_t self = pid_t(syscall(SYS_gettid));
  bool sawSelf = false;
  for (const ThreadSample& t : threads) {
    if (t.tid != self) continue;
    sawSelf = true;
    EXPECT_TRUE(t.answered);
    EXPECT_TRUE(stackHasFunction(t, "SnapshotThreadsTest"));
  }
  EXPECT_TRUE(sawSelf) << "the caller's own thread";
}

// More threads than are asked at once, among them one that answers only
// after its first question has timed out: every other thread answers with
// its own stack, and the late one, silent at first, answers the next
// snapshot rather than being taken for deaf for good.
TEST(SnapshotThreadsTest, ManyThreadsAnswerAndALateOneIsHeardNextTime) {
  ParkedThreads parked;
  const size_t many = 2 * internal::kStackRequestsAtOnce + 5;
  for (size_t i = 0; i < many; ++i) parked.start("many-parked", parkedInBeta);
  parked.start("late-parked", parkedInGamma, /*blockSignals=*/false, /*late=*/true);
  parked.waitParked();

  std::vector<ThreadSample> first = SnapshotThreads();
  size_t answered = 0;
  for (const ThreadSample& t : first) {
    if (t.name != "many-parked") continue;
    EXPECT_TRUE(t.answered && stackHasFunction(t, "parkedInBeta")) << t.tid;
    answered += t.answered;
  }
  EXPECT_EQ(answered, many);
  const ThreadSample* late = findNamed(first, "late-parked");
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(late->answered);

  parked.letLateOnesGo();
  std::vector<ThreadSample> second = SnapshotThreads();
  late = findNamed(second, "late-parked");
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->answered);
  EXPECT_TRUE(stackHasFunction(*late, "parkedInGamma"));
}

// A thread that ended before it is asked is told apart from one that does
// not answer, so that a snapshot leaves it out.
TEST(RequestStackTest, AThreadThatEndedIsGone) {
  pid_t ended = 0;
  std::thread([&ended] { ended = pid_t(syscall(SYS_gettid)); }).join();
  std::vector<internal::StackReply> replies = internal::RequestStacks({&ended, 1}, std::chrono::milliseconds(100));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].answer, internal::StackAnswer::kGone);
}

// Threads that start and end without pause while snapshots are taken: a
// thread that ends between the listing of /proc/self/task and the reading
// of its files (or while they are read, ESRCH) is left out, never an
// exception that ends the process.
// Threads that start and end without pause until destroyed.
class ThreadChurn {
 public:
  explicit ThreadChurn(int churners) {
    for (int i = 0; i < churners; ++i) {
      churners_.push_back(runtime::StartThread("churner", [this] {
        while (!stop_) std::thread([] {}).join();
      }));
    }
  }
  ~ThreadChurn() {
    stop_ = true;
    for (std::thread& t : churners_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> churners_;
};

TEST(SnapshotThreadsTest, ThreadsEndingMeanwhileAreLeftOut) {
  ThreadChurn churn(4);
  for (int round = 0; round < 2000; ++round) {
    for (const ThreadSample& t : SnapshotThreads()) {
      EXPECT_GT(t.tid, 0);
      EXPECT_FALSE(t.answered && t.stack.empty()) << "an answer holds a stack";
    }
  }
}

}  // namespace
}  // namespace cliframe::prof
