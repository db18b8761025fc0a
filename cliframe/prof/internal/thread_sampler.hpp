// Do not depend on directly: the trace's samples of every thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace cliframe::prof::internal {

// Turns snapshots of the process's threads into trace events. Remembers,
// for one trace, the names it has written and the frames it has named.
// Used by one thread at a time.
class ThreadSampler {
 public:
  // Takes a snapshot of every thread (SnapshotThreads) and appends, for
  // each, its name when it is new or has changed, and a thread-scoped
  // instant event of category "sample", named after the thread's state,
  // with the state letter and, when the thread answered, its stack from
  // the innermost frame out.
  void Sample(std::string* out);

 private:
  // The name of the function holding a return address, or the address in
  // hexadecimal when no function holds it.
  const std::string& frameName(uintptr_t address);

  std::unordered_map<pid_t, std::string> threadNames_;
  std::unordered_map<uintptr_t, std::string> frameNames_;
};

}  // namespace cliframe::prof::internal
