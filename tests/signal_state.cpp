#include "tests/signal_state.hpp"

#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace cliframe::testing {

bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (sig - 1)) & 1;
    }
  }
  return false;
}

namespace {

// Waits, ten seconds at most, until pid catches SIGINT and SIGTERM both
// (catching) or neither; returns whether it came to that.
bool waitUntilCatching(pid_t pid, bool catching) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Catches(pid, SIGINT) != catching || Catches(pid, SIGTERM) != catching) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

bool WaitUntilDefaultDisposition(pid_t pid) { return waitUntilCatching(pid, false); }

bool WaitUntilCatching(pid_t pid) { return waitUntilCatching(pid, true); }

bool WaitUntilAsleep(pid_t pid) {
  // The file's first word is the number of the call the thread is blocked
  // in, or "running".
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::ifstream file(path);
    long call = -1;
    if (file >> call && (call == SYS_nanosleep || call == SYS_clock_nanosleep)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace cliframe::testing
