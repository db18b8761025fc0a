/*
 * Runs the scope guard on a fresh thread per starting mask and compares the thread's whole mask
 * inside the scope, inside a nested one and after each ends. Masks are compared as text lists, so
 * a mismatch prints the signal numbers.
 */
#include "cliframe/prof/internal/profiling_signals.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace cliframe::prof::internal {
namespace {

sigset_t currentMask() {
  sigset_t mask;
  // With a null new set the call only reads the mask, and SIG_BLOCK has no effect.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// The signals from 1 to SIGRTMAX that mask holds, as a readable list.
std::string members(const sigset_t& mask) {
  std::string list;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (sigismember(&mask, signal) == 1) list += std::to_string(signal) + " ";
  }
  return list;
}

TEST(ProfilingSignalsBlockedTest, BlocksExactlyTheProfilingSignalsAndRestoresTheMask) {
  // If both were one number, the expected mask below would gain a single signal.
  ASSERT_NE(StackSignal(), SIGPROF);
  struct Case {
    const char* name;
    std::initializer_list<int> blockedBefore;
  } cases[] = {
      {"nothing blocked before", {}},
      {"another signal blocked before", {SIGUSR1}},
      {"SIGPROF already blocked before", {SIGPROF}},
  };
  for (const Case& c : cases) {
    // On a thread of its own, so that the test's own mask does not matter.
    std::thread([&c] {
      sigset_t before;
      sigemptyset(&before);
      for (int signal : c.blockedBefore) sigaddset(&before, signal);
      pthread_sigmask(SIG_SETMASK, &before, nullptr);

      sigset_t expected = before;
      sigaddset(&expected, SIGPROF);
      sigaddset(&expected, StackSignal());
      {
        ProfilingSignalsBlocked blocked;
        EXPECT_EQ(members(currentMask()), members(expected)) << c.name;
        {
          ProfilingSignalsBlocked nested;
          EXPECT_EQ(members(currentMask()), members(expected)) << c.name << ", nested";
        }
        // The nested scope saved a mask with both signals blocked, so its end must not unblock
        // them.
        EXPECT_EQ(members(currentMask()), members(expected)) << c.name << ", after the nested scope";
      }
      // In the SIGPROF case, SIGPROF must still be blocked here.
      EXPECT_EQ(members(currentMask()), members(before)) << c.name << ", after the scope";
    }).join();
  }
}

}  // namespace
}  // namespace cliframe::prof::internal
