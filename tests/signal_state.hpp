// What a child process does with SIGINT and SIGTERM, and where its main
// thread waits, read from /proc.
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

// Waits, ten seconds at most, until the main thread of pid is inside a
// sleep (nanosleep or clock_nanosleep); returns whether it came to that.
// A signal sent between a line's write and the pause that follows it is
// held by ThreadSanitizer's runtime until the pause ends, so a test that
// expects it handled during the pause sends it once the pause has begun.
bool WaitUntilAsleep(pid_t pid);

}  // namespace cliframe::testing
