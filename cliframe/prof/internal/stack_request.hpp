// Do not depend on directly: asking another thread for its stack.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace cliframe::prof::internal {

enum class StackAnswer { kAnswered, kSilent, kGone };

// Sends thread tid of this process a real-time signal whose handler records
// the thread's return addresses (innermost first) into *stack, and waits at
// most timeout for it. kSilent: the thread did not answer in time (it
// blocks the signal, or is stopped), or the signal of an earlier request is
// still pending for it, when it is not sent again; kGone: the thread has
// ended. Installs
// the handler on the first call. Requests are serialised; thread-safe.
StackAnswer RequestStack(pid_t tid, std::chrono::milliseconds timeout, std::vector<uintptr_t>* stack);

}  // namespace cliframe::prof::internal
