// What a child process does with SIGINT and SIGTERM, read from /proc.
#pragma once

#include <sys/types.h>

namespace cliframe::testing {

// Whether process pid has a handler installed for sig (its SigCgt mask);
// false also when the process is gone.
bool Catches(pid_t pid, int sig);

// Waits, ten seconds at most, until pid catches neither SIGINT nor SIGTERM
// any more; returns whether it came to that.
bool WaitUntilDefaultDisposition(pid_t pid);

// Waits, ten seconds at most, until pid catches both SIGINT and SIGTERM
// (a context command's watcher listens); returns whether it came to that.
bool WaitUntilCatching(pid_t pid);

}  // namespace cliframe::testing
