// Start-up: loops of whole-process runs of several programs, taken in
// turns (a loop of each, then the next round) so that all meet the same
// machine, with each child's peak resident memory from wait4. Prints one
// JSON object: for each program its label, exit status, the milliseconds
// of every loop and the peak memory of every start in kB.
//
//   startup_bench <loops> <starts per loop> <label>=<program> [arg ...] [, <label>=<program> ...]
//
// Each program runs with standard output and standard error on /dev/null
// and must exit every time with the status of its first run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string label;
  std::vector<std::string> argv;
  int status = -1;
  std::vector<double> loopMillis;
  std::vector<long> peakKb;
};

// Runs argv once; its exit status, or -1 when it cannot start or is killed.
int runOnce(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, long* peakKb) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return -1;
  }
  *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The programs of the command line, split at the words ",".
std::vector<Program> programsOf(int argc, char** argv) {
  std::vector<Program> programs;
  for (int i = 3; i < argc; ++i) {
    std::string word = argv[i];
    if (word == ",") continue;
    size_t eq = word.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "startup_bench: %s is no <label>=<program>\n", word.c_str());
      std::exit(2);
    }
    Program p;
    p.label = word.substr(0, eq);
    p.argv = {word.substr(eq + 1)};
    while (i + 1 < argc && std::string(argv[i + 1]) != ",") p.argv.push_back(argv[++i]);
    programs.push_back(p);
  }
  return programs;
}

void printJson(const std::vector<Program>& programs) {
  std::printf("[");
  for (size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    std::printf("%s\n{\"label\": \"%s\", \"status\": %d, \"loop_ms\": [", i ? "," : "", p.label.c_str(), p.status);
    for (size_t j = 0; j < p.loopMillis.size(); ++j) std::printf("%s%.3f", j ? ", " : "", p.loopMillis[j]);
    std::printf("], \"peak_kb\": [");
    for (size_t j = 0; j < p.peakKb.size(); ++j) std::printf("%s%ld", j ? ", " : "", p.peakKb[j]);
    std::printf("]}");
  }
  std::printf("\n]\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: startup_bench <loops> <starts> <label>=<program> [arg ...] [, ...]\n");
    return 2;
  }
  const int loops = std::atoi(argv[1]);
  const int starts = std::atoi(argv[2]);
  std::vector<Program> programs = programsOf(argc, argv);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  for (Program& p : programs) {  // warms the page cache and learns the status
    long peak = 0;
    p.status = runOnce(p.argv, &actions, &peak);
    if (p.status < 0) {
      std::fprintf(stderr, "startup_bench: cannot run %s\n", p.label.c_str());
      return 1;
    }
  }
  for (int loop = 0; loop < loops; ++loop) {
    for (Program& p : programs) {
      auto start = Clock::now();
      for (int i = 0; i < starts; ++i) {
        long peak = 0;
        if (runOnce(p.argv, &actions, &peak) != p.status) {
          std::fprintf(stderr, "startup_bench: %s changed its exit status\n", p.label.c_str());
          return 1;
        }
        p.peakKb.push_back(peak);
      }
      p.loopMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  printJson(programs);
  return 0;
}
