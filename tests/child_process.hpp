// Runs a program as a child process with a controlled environment and
// standard input from /dev/null, and collects what it writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cliframe::testing {

struct ProcessResult {
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
  int exitStatus = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;       // the signal that ended it, or 0
};

class ChildProcess {
 public:
  // Starts program with args (argv[0] is program) and exactly env as its
  // environment. With mergeError its standard error goes to the standard
  // output pipe, so that what it writes to both arrives in the order
  // written. A closed of 0, 1 or 2 starts the child with that standard
  // descriptor closed, as `<&-`, `>&-` or `2>&-` does. Throws
  // std::runtime_error when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, bool mergeError = false, int closed = -1);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs.
  ~ChildProcess();

  // Sends sig to the child.
  void Signal(int sig);
  // The child's process id.
  pid_t Pid() const { return pid_; }
  // Waits until the child has written `text` to standard output (or
  // standard error), or until timeoutMs passes; returns whether it did.
  bool WaitForOutput(const std::string& text, int timeoutMs);
  bool WaitForError(const std::string& text, int timeoutMs);
  // Waits until condition holds, reading what the child writes meanwhile
  // and asking again every 10 ms, or until timeoutMs passes; returns
  // whether it held.
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
  // What the child has written to standard error so far.
  const std::string& ErrorOutput() const { return err_; }
  // Waits until the child has closed both pipes (it ended, normally), or
  // until timeoutMs passes; returns whether it did. Wait then returns at
  // once.
  bool WaitForClose(int timeoutMs);
  // Waits for the child to end and returns what it wrote and how it ended.
  ProcessResult Wait();

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  bool waited_ = false;
  ProcessResult result_;

  // Reads what is available on both pipes for at most timeoutMs; false once
  // both are closed.
  bool pump(int timeoutMs);
  // Pumps until done() holds or timeoutMs passes; returns done().
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
};

// The processor time, user and system, that thread tid of process pid has
// used so far, as /proc counts it (in clock ticks, 10 ms here); zero when
// the thread is gone.
std::chrono::milliseconds ThreadCpuTime(pid_t pid, pid_t tid);

// Starts, waits and returns in one step.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {});

}  // namespace cliframe::testing
