#include "cliframe/prof/internal/stack_request.hpp"
#include "cliframe/prof/internal/task_list.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {

std::vector<ThreadSample> SnapshotThreads() {
  std::vector<ThreadSample> threads;
  for (pid_t tid : internal::ThreadIds()) {
    // The state as it was before the question, which wakes the thread.
    ThreadSample sample{tid, internal::ThreadName(tid), internal::ThreadState(tid), {}, false};
    internal::StackAnswer answer = internal::RequestStack(tid, kStackAnswerTimeout, &sample.stack);
    if (answer == internal::StackAnswer::kGone) continue;
    sample.answered = answer == internal::StackAnswer::kAnswered;
    threads.push_back(std::move(sample));
  }
  return threads;
}

}  // namespace cliframe::prof
