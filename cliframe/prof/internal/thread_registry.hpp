// Do not depend on directly: the threads the framework started, as the
// "threadcreate" profile counts them.
#pragma once

#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

// Remembers the stack that created a thread. Thread-safe.
void RecordThreadCreation(std::vector<uintptr_t> stack);

// The creating stacks recorded so far, oldest first. Thread-safe.
std::vector<std::vector<uintptr_t>> ThreadCreationStacks();

}  // namespace cliframe::prof::internal
