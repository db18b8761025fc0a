// Do not depend on directly: this process's threads as /proc lists them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cliframe::prof::internal {

// The thread ids of this process (/proc/self/task), in ascending order;
// empty when /proc cannot be read.
std::vector<pid_t> ThreadIds();

// What /proc/self/task/<tid>/stat tells of a thread.
struct TaskStat {
  std::string name;  // as /proc/self/task/<tid>/comm has it, without the newline
  // The scheduling state letter (R running, S sleeping, D disk wait,
  // T stopped, t traced, Z zombie, ...); '?' when the file shows none.
  char state;
};

// The thread's name and state, read in one go; none when the thread is gone.
std::optional<TaskStat> ReadTaskStat(pid_t tid);

// The word for a scheduling state letter: "running", "sleeping", ...;
// "unknown" for one it does not know.
std::string_view StateName(char state);

// Whether signal is pending for the thread, sent but not yet taken (SigPnd
// of /proc/self/task/<tid>/status): the thread blocks it, or is stopped.
// Another one sent then would only queue up. None when the thread is gone.
std::optional<bool> SignalPending(pid_t tid, int signal);

}  // namespace cliframe::prof::internal
