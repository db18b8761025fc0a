/*
 * Lists this process's threads and reads their state from /proc/self/task. ThreadIds takes the ids
 * from the directory names, while ReadTaskStat and SignalPending each parse a file of one thread.
 * A thread may end between the listing and a read, so both readers return an optional that callers
 * must check.
 */
#include "cliframe/prof/internal/threads/task_list.hpp"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cliframe/prof/internal/threads/proc_file.hpp"

namespace cliframe::prof::internal {

namespace {

std::string taskFile(pid_t tid, const char* name) {
  return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

// A task's stat holds some 300 bytes and its status about 1.5 KB; the
// bound leaves room to spare.
constexpr size_t kTaskFileLimit = 16 * 1024;

std::optional<std::string> readTaskFile(pid_t tid, const char* name) {
  return ReadProcFile(taskFile(tid, name), kTaskFileLimit);
}

}  // namespace

std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> tids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return tids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long tid = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which strtol turns into 0, and names with anything after the digits.
    if (tid > 0 && *end == '\0') tids.push_back(pid_t(tid));
  }
  closedir(dir);
  // readdir promises no order.
  std::sort(tids.begin(), tids.end());
  return tids;
}

std::optional<TaskStat> ReadTaskStat(pid_t tid) {
  // "tid (comm) S ...": the name may hold blanks and parentheses, so it
  // ends at the last ')', and the state follows it.
  std::optional<std::string> stat = readTaskFile(tid, "stat");
  if (!stat) return std::nullopt;
  size_t open = stat->find('(');
  size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return TaskStat{"", '?'};
  // Skips the parenthesis and the blank: in "7 (a) b) S" the last ')' is at 7, so the state is at
  // 9 and the name is "a) b".
  char state = close + 2 < stat->size() ? (*stat)[close + 2] : '?';
  return TaskStat{stat->substr(open + 1, close - open - 1), state};
}

std::optional<bool> SignalPending(pid_t tid, int signal) {
  std::optional<std::string> status = readTaskFile(tid, "status");
  if (!status) return std::nullopt;
  // The leading newline ties the match to the start of a line.
  constexpr std::string_view kPendingField = "\nSigPnd:";
  size_t at = status->find(kPendingField);
  if (at == std::string::npos) return std::nullopt;
  // Signal n is bit n - 1 of the mask, so signal 10 tests 0x200; signal must lie in 1 to 64 for
  // the shift to be valid.
  uint64_t bit = uint64_t(1) << (signal - 1);
  return (std::strtoull(status->c_str() + at + kPendingField.size(), nullptr, 16) & bit) != 0;
}

std::string_view StateName(char state) {
  switch (state) {
    case 'R': return "running";
    case 'S': return "sleeping";
    case 'D': return "disk sleep";
    case 'T': return "stopped";
    case 't': return "tracing stop";
    case 'Z': return "zombie";
    case 'X': return "dead";
    case 'I': return "idle";
    case 'P': return "parked";
    case 'W': return "waking";
    default: return "unknown";
  }
}

}  // namespace cliframe::prof::internal
