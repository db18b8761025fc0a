/*
 * Takes the snapshot in two passes: it first reads each thread's name and state, then requests all
 * the stacks in one call and merges the replies into the samples.
 */
#include "cliframe/prof/internal/threads/stack_request.hpp"
#include "cliframe/prof/internal/threads/task_list.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {

std::vector<ThreadSample> SnapshotThreads() {
  std::vector<pid_t> tids;
  std::vector<ThreadSample> threads;
  for (pid_t tid : internal::ThreadIds()) {
    // The state as it was before the question, which wakes the thread.
    std::optional<internal::TaskStat> stat = internal::ReadTaskStat(tid);
    if (!stat) continue;  // gone
    // tids and threads grow together, because replies are matched to threads by position.
    tids.push_back(tid);
    threads.push_back({tid, std::move(stat->name), stat->state, {}, false});
  }
  std::vector<internal::StackReply> replies = internal::RequestStacks(tids, kStackAnswerTimeout);
  std::vector<ThreadSample> asked;
  asked.reserve(threads.size());
  for (size_t i = 0; i < threads.size(); ++i) {
    // Only ended threads are dropped; silent ones stay, with answered false.
    if (replies[i].answer == internal::StackAnswer::kGone) continue;
    threads[i].answered = replies[i].answer == internal::StackAnswer::kAnswered;
    threads[i].stack = std::move(replies[i].stack);
    asked.push_back(std::move(threads[i]));
  }
  return asked;
}

}  // namespace cliframe::prof
