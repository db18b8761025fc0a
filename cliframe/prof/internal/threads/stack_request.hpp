// Do not depend on directly: asking another thread for its stack.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cliframe::prof::internal {

enum class StackAnswer { kAnswered, kSilent, kGone };

// A thread's answer to a stack request.
struct StackReply {
  StackAnswer answer = StackAnswer::kGone;
  std::vector<uintptr_t> stack;  // return addresses, innermost first; empty unless kAnswered
};

// How many threads are asked at once: their answers come in parallel, so
// that a snapshot waits for one thread's wake-up per group, not per thread.
inline constexpr size_t kStackRequestsAtOnce = 64;

// Sends each thread of tids (distinct threads of this process) a real-time
// signal whose handler records the thread's return addresses, and waits at
// most timeout for the answers, kStackRequestsAtOnce threads at a time.
// One reply per thread, in the order of tids. kSilent: the thread did not
// answer in time (it blocks the signal, or is stopped), or the signal of an
// earlier request is still pending for it, when it is not sent again;
// kGone: the thread has ended. Installs the handler on the first call.
// Requests are serialised; thread-safe.
std::vector<StackReply> RequestStacks(std::span<const pid_t> tids, std::chrono::milliseconds timeout);

}  // namespace cliframe::prof::internal
