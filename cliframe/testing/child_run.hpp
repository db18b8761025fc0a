// Test helper: runs one test of this binary in a child process, so that a
// test which may freeze the process (a deadlock) fails instead of hanging.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cliframe::prof::testing {

struct ChildRun {
  bool timedOut;  // killed at the deadline
  int status;     // the exit status; -1 when it did not exit normally or could not start
};

// Runs this binary with --gtest_filter=filter and the environment plus
// extraEnv ("NAME=value" each); kills it (SIGKILL) when it has not ended
// within timeout.
inline ChildRun RunTestInChild(const std::string& filter, const std::vector<std::string>& extraEnv,
                               std::chrono::seconds timeout) {
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {false, -1};
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {true, -1};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {false, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace cliframe::prof::testing
