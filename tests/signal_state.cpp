#include "tests/signal_state.hpp"

#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <fstream>
#include <functional>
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

// Waits, ten seconds at most, until holds() is true; returns whether it
// came to that.
bool waitTenSeconds(const std::function<bool()>& holds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Whether pid catches SIGINT and SIGTERM both (catching) or neither.
bool catchesBoth(pid_t pid, bool catching) {
  return Catches(pid, SIGINT) == catching && Catches(pid, SIGTERM) == catching;
}

}  // namespace

bool WaitUntilDefaultDisposition(pid_t pid) {
  return waitTenSeconds([pid] { return catchesBoth(pid, false); });
}

bool WaitUntilCatching(pid_t pid) {
  return waitTenSeconds([pid] { return catchesBoth(pid, true); });
}

bool WaitUntilAsleep(pid_t pid) {
  // The file's first word is the number of the call the thread is blocked
  // in, or "running".
  std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall";
  return waitTenSeconds([&path] {
    std::ifstream file(path);
    long call = -1;
    return file >> call && (call == SYS_nanosleep || call == SYS_clock_nanosleep);
  });
}

}  // namespace cliframe::testing
