/*
 * Starts a program with its output on pipes, gathers what it writes and reports how it ended. The
 * constructor keeps the two read ends; pump moves bytes from them into out_ and err_ and sets a
 * descriptor to -1 at its end. The waiting methods all loop over pump, so a full pipe does not
 * stall the child meanwhile. Wait comes last: it drains, reaps and stores the result.
 */
#include "tests/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cliframe::testing {
namespace {

// The pointers refer into texts, which must outlive them and not change; posix_spawn needs the
// closing null.
std::vector<char*> cStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, bool mergeError, int closed) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these ends out of children started by other threads, where a stray write
  // end would delay end of file. The dup2 copies lose the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, mergeError ? outPipe[1] : errPipe[1], 2);
  // Actions run in the order added, so this must follow the dup2 calls, which would reopen the
  // descriptor.
  if (closed >= 0) posix_spawn_file_actions_addclose(&actions, closed);

  // The child starts with default signal dispositions and an empty mask,
  // whatever the test runner set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags posix_spawn ignores both signal sets.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argTexts = args;
  std::vector<std::string> envTexts;
  for (const auto& [name, value] : env) envTexts.push_back(name + "=" + value);
  std::vector<char*> argv = cStrings(argTexts);
  std::vector<char*> envp = cStrings(envTexts);
  int rc = posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the parent held a write end, its own reads would never see end of file and Wait would
  // hang.
  close(outPipe[1]);
  close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  // posix_spawn returns the error number itself. The destructor does not run after a throw here,
  // so the read ends are closed by hand.
  if (rc != 0) {
    close(outFd_);
    close(errFd_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  if (!waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

// Only meaningful before Wait: a reaped child's id may be reused.
void ChildProcess::Signal(int sig) { kill(pid_, sig); }

bool ChildProcess::pump(int timeoutMs) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (n == 0) return false;
  // A timeout also returns true; false means only that both pipes were closed already.
  if (poll(fds, nfds_t(n), timeoutMs) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    // Hang-ups are reported unasked, so end of file gets through to read, which returns 0.
    if (fds[i].revents == 0) continue;
    char buf[4096];
    ssize_t got = read(fds[i].fd, buf, sizeof buf);
    bool isOut = fds[i].fd == outFd_;
    if (got > 0) {
      (isOut ? out_ : err_).append(buf, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (isOut ? outFd_ : errFd_) = -1;
    }
  }
  return true;
}

bool ChildProcess::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever, hence the check before pump.
    if (left.count() <= 0 || !pump(int(left.count()))) return done();
  }
  return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
  return pumpUntil([&] { return out_.find(text) != std::string::npos; }, timeoutMs);
}

bool ChildProcess::WaitForError(const std::string& text, int timeoutMs) {
  return pumpUntil([&] { return err_.find(text) != std::string::npos; }, timeoutMs);
}

// Unlike pumpUntil, goes on after both pipes close, since the condition may depend on something
// other than output.
bool ChildProcess::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return condition();
    // Once both pipes are closed there is nothing to read: just wait.
    if (!pump(int(std::min<long>(left.count(), 10)))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool ChildProcess::WaitForClose(int timeoutMs) {
  return pumpUntil([&] { return outFd_ < 0 && errFd_ < 0; }, timeoutMs);
}

ProcessResult ChildProcess::Wait() {
  if (waited_) return result_;
  // Draining precedes waitpid because a child blocked on a full pipe would never exit.
  while (pump(-1)) {
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  result_.out = out_;
  result_.err = err_;
  if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

std::chrono::milliseconds ThreadCpuTime(pid_t pid, pid_t tid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks; the fields after it start with
  // the state (the third), utime and stime being the 14th and 15th.
  size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::chrono::milliseconds(0);
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stoll(field);
  }
  // Multiplying first keeps precision: at 100 ticks a second, 7 ticks give 7000 / 100 = 70 ms.
  return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  // Has no time limit, so a program that never ends blocks the caller.
  ChildProcess child(program, args, env);
  return child.Wait();
}

}  // namespace cliframe::testing
