// Start-up: loops of whole-process runs of `basic version` beside a bare
// C++ program that prints one line, taken in turns in the same run so that
// both meet the same machine, and the ratio of their median loop times.
// More programs to compare (say an older basic) may follow on the command
// line; each is run with the argument "version".
//
//   startup_bench [program ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kStartsPerLoop = 200;
constexpr int kLoops = 7;

using Clock = std::chrono::steady_clock;

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::vector<double> loopMillis;
};

// Runs argv once with standard output on /dev/null; false when it cannot
// start or does not exit with status 0.
bool runOnce(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Program> programs = {
      {"bare C++ program", {BARE_PATH}, {}},
      {"basic version", {BASIC_PATH, "version"}, {}},
  };
  for (int i = 1; i < argc; ++i) programs.push_back({std::string(argv[i]) + " version", {argv[i], "version"}, {}});

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  for (Program& p : programs) {  // warm the page cache
    if (!runOnce(p.argv, &actions)) {
      std::fprintf(stderr, "cannot run %s\n", p.label.c_str());
      return 1;
    }
  }
  for (int loop = 0; loop < kLoops; ++loop) {
    for (Program& p : programs) {
      auto start = Clock::now();
      for (int i = 0; i < kStartsPerLoop; ++i) runOnce(p.argv, &actions);
      p.loopMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  posix_spawn_file_actions_destroy(&actions);

  double bare = median(programs[0].loopMillis);
  std::printf("median of %d loops of %d starts each\n", kLoops, kStartsPerLoop);
  for (const Program& p : programs) {
    double m = median(p.loopMillis);
    std::printf("%-40s %8.1f ms per loop  %7.1f us per start  %5.2fx the bare program\n", p.label.c_str(), m,
                m * 1000 / kStartsPerLoop, m / bare);
  }
  return 0;
}
