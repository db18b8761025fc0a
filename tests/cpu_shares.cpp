// cpu_shares: a program whose functions have known shares of its processor
// time, for the end-to-end tests and benchmarks of the CPU profile. Its one
// command, `work`, carries the profiler options and runs for --for:
//
//   --mix 631   each of --threads threads calls shareSix, shareThree and
//               shareOne in turn, which spend 6, 3 and 1 units of work;
//   --mix 4x1   four threads, each calling only one of onlyFirst,
//               onlySecond, onlyThird, onlyFourth;
//   --rounds N  each thread goes through its functions N times and ends,
//               a fixed amount of work, in place of working --for;
//   --loaders N N more threads that load and unload a library (dlopen,
//               dlclose) and resolve "localhost" (getaddrinfo) without
//               pause, as a program with plugins or name lookups does.
//
// Each call runs labelled "share" = its function's name (runtime::Labels),
// where the libraries it is built against have labels: an older cliframe
// without them still builds the program, unlabelled, for the benchmarks to
// compare against.
// When it ends it prints, one line each, what every function spent
// ("function <name> <nanoseconds>": each thread's CPU time, split among its
// functions by their units of work, which cost the same), the CPU time of the whole process
// ("process_cpu_ns", from getrusage) and of the profiler's own thread
// ("sampler_cpu_ns"), then "done".
#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/log_options.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/cli/profiler_options.hpp"
#if __has_include("cliframe/runtime/labels.hpp")
#include "cliframe/runtime/labels.hpp"
#define CPU_SHARES_LABELS 1
#endif

using namespace cliframe;

namespace {

int64_t threadCpuNanos() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// About a millisecond of work; the seed keeps each caller's code its own,
// so that the compiler folds no two functions into one.
inline uint64_t unitsOfWork(int units, uint64_t seed) {
  volatile uint64_t x = seed;
  for (int i = 0; i < units * 317'000; ++i) x = x * 6364136223846793005u + seed;
  return x;
}

}  // namespace

[[gnu::noinline]] uint64_t shareSix() { return unitsOfWork(6, 11); }
[[gnu::noinline]] uint64_t shareThree() { return unitsOfWork(3, 13); }
[[gnu::noinline]] uint64_t shareOne() { return unitsOfWork(1, 17); }
[[gnu::noinline]] uint64_t onlyFirst() { return unitsOfWork(1, 19); }
[[gnu::noinline]] uint64_t onlySecond() { return unitsOfWork(1, 23); }
[[gnu::noinline]] uint64_t onlyThird() { return unitsOfWork(1, 29); }
[[gnu::noinline]] uint64_t onlyFourth() { return unitsOfWork(1, 31); }

namespace {

struct namedWork {
  const char* name;
  uint64_t (*run)();
  int units;  // of work it spends
};

// What each function spent, over all threads.
class Spent {
 public:
  void Add(const char* name, int64_t nanos) {
    std::lock_guard lock(mu_);
    spent_[name] += nanos;
  }
  std::string Lines() {
    std::lock_guard lock(mu_);
    std::string text;
    for (const auto& [name, nanos] : spent_) text += "function " + name + " " + std::to_string(nanos) + "\n";
    return text;
  }

 private:
  std::mutex mu_;
  std::map<std::string, int64_t> spent_;
};

// The CPU time of the profiler's thread, from the scheduler's own count.
int64_t samplerCpuNanos() {
  int64_t total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    std::string task = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name != "cpu sampler") continue;
    std::ifstream schedstat(task + "/schedstat");
    int64_t onCpu = 0;
    if (schedstat >> onCpu) total += onCpu;
  }
  closedir(dir);
  return total;
}

int64_t processCpuNanos() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto nanos = [](timeval t) { return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_usec) * 1000; };
  return nanos(usage.ru_utime) + nanos(usage.ru_stime);
}

[[gnu::noinline]] void loadAndResolve(const std::atomic<bool>& stop) {
  while (!stop.load(std::memory_order_relaxed)) {
    if (void* library = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL)) dlclose(library);
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, nullptr, &found) == 0) freeaddrinfo(found);
  }
}

struct workCommand : cli::PlainCommand, cli::LogOptions, cli::ProfilerOptions, cli::Initializer {
  Duration For{};
  int64_t Threads = 1;
  int64_t Loaders = 0;
  int64_t Rounds = 0;
  std::string Mix;

  static Declaration declaration() {
    return Declare<workCommand>(
        Embed<cli::PlainCommand>(R"(name:"work" short-description:"spends processor time in known shares")"),
        Embed<cli::LogOptions>(R"(group:"Log Options")"), Embed<cli::ProfilerOptions>(R"(group:"Profiler Options")"),
        Field("For", &workCommand::For, R"(long:"for" default:"3s" description:"how long to work")"),
        Field("Threads", &workCommand::Threads, R"(long:"threads" default:"1" description:"threads of the 631 mix")"),
        Field("Rounds", &workCommand::Rounds,
              R"(long:"rounds" default:"0" description:"rounds of work per thread; 0 works for --for")"),
        Field("Loaders", &workCommand::Loaders,
              R"(long:"loaders" default:"0" description:"threads that load libraries and resolve names")"),
        Field("Mix", &workCommand::Mix, R"(long:"mix" default:"631" choice:"631" choice:"4x1" description:"the shares")"));
  }

  Error Init(cli::App& app) override {
    if (Error err = LogOptions::Init(app)) return err;
    return ProfilerOptions::Init(app);
  }

  Error Execute(const std::vector<std::string>&) override {
    std::vector<std::vector<namedWork>> plans;
    if (Mix == "4x1") {
      plans = {{{"onlyFirst", onlyFirst, 1}}, {{"onlySecond", onlySecond, 1}}, {{"onlyThird", onlyThird, 1}},
               {{"onlyFourth", onlyFourth, 1}}};
    } else {
      for (int64_t i = 0; i < Threads; ++i) {
        plans.push_back({{"shareSix", shareSix, 6}, {"shareThree", shareThree, 3}, {"shareOne", shareOne, 1}});
      }
    }
    Spent spent;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sink{0};
    std::vector<std::thread> threads;
    for (const std::vector<namedWork>& plan : plans) {
      threads.emplace_back([&spent, &stop, &sink, plan, rounds = Rounds] {
        for (int64_t round = 0; rounds == 0 ? !stop.load(std::memory_order_relaxed) : round < rounds; ++round) {
          for (const namedWork& work : plan) {
#ifdef CPU_SHARES_LABELS
            runtime::Labels phase({{"share", work.name}});
#endif
            sink += work.run();
          }
        }
        // The thread's CPU time, read once at its end (reading the clock
        // around each call would move where the kernel's timer signals
        // land), split among its functions by their units of work.
        int64_t ran = threadCpuNanos();
        int total = 0;
        for (const namedWork& work : plan) total += work.units;
        for (const namedWork& work : plan) spent.Add(work.name, ran * work.units / total);
      });
    }
    for (int64_t i = 0; i < Loaders; ++i) threads.emplace_back([&stop] { loadAndResolve(stop); });
    std::printf("started\n");
    std::fflush(stdout);
    if (Rounds == 0) {
      std::this_thread::sleep_for(For);
      stop = true;
    }
    for (size_t i = 0; i < plans.size(); ++i) threads[i].join();
    stop = true;
    for (size_t i = plans.size(); i < threads.size(); ++i) threads[i].join();
    std::string report = spent.Lines() + "process_cpu_ns " + std::to_string(processCpuNanos()) + "\n" +
                         "sampler_cpu_ns " + std::to_string(samplerCpuNanos()) + "\ndone\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return {};
  }
};

}  // namespace

int main(int argc, char** argv) {
  cli::App app = cli::New("cpu_shares", "", "", "spends processor time in known shares");
  static workCommand work;
  app.AddCommand(&work);
  app.RunMain(argc, argv);
}
