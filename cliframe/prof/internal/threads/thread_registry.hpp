// Do not depend on directly: the threads the framework started, as the
// "threadcreate" profile counts them.
#pragma once

#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

// A stack that created count threads.
struct CreationGroup {
  std::vector<uintptr_t> stack;  // innermost first
  int64_t count;
};

// Counts a thread created by stack. Identical stacks share one group, so
// the memory kept grows with the places that start threads, not with the
// threads started (a server starts one per connection). Thread-safe.
void RecordThreadCreation(std::vector<uintptr_t> stack);

// How many threads have been recorded. Thread-safe.
int64_t ThreadsCreated();

// The creating stacks recorded so far, each once with its count, in no
// particular order. Thread-safe.
std::vector<CreationGroup> ThreadCreationGroups();

}  // namespace cliframe::prof::internal
