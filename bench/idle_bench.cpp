// The idle cost of `basic sleep --duration 1s`: its resident memory after a
// second, beside coreutils `sleep`, and the CPU time all its threads take
// over the next ten seconds (from /proc/<pid>/task/*/schedstat, in
// nanoseconds). An idle program should take next to none: nothing polls.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

pid_t spawnQuiet(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  char* envp[] = {nullptr};
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void end(pid_t pid) {
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

double residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

double cpuNanos(pid_t pid) {
  double total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream schedstat(task.path() / "schedstat");
    double onCpu = 0;
    if (schedstat >> onCpu) total += onCpu;
  }
  return total;
}

void BM_IdleBasicSleep(benchmark::State& state) {
  for (auto _ : state) {
    pid_t basic = spawnQuiet({BASIC_PATH, "sleep", "--duration", "1s"});
    pid_t coreutils = spawnQuiet({"/bin/sleep", "100"});
    if (basic < 0 || coreutils < 0) {
      state.SkipWithError("cannot start the programs");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["basic_rss_kB"] = residentKb(basic);
    state.counters["coreutils_sleep_rss_kB"] = residentKb(coreutils);
    double before = cpuNanos(basic);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["basic_cpu_us_per_10s"] = (cpuNanos(basic) - before) / 1000;
    end(basic);
    end(coreutils);
  }
}
BENCHMARK(BM_IdleBasicSleep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
