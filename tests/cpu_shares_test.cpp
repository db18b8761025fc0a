// End-to-end: the CPU profile of a program whose functions have known
// shares (cpu_shares), written to a file with --profiler-cpu and fetched
// from /debug/pprof/profile with curl; and the same program loading
// libraries and resolving names beside a fast profile, under a watchdog.
//
// The shares are held against what each function spent: its thread's CPU
// time, split by units of work that cost the same, so that a busy machine,
// which gives the threads unequal time, does not move the expected figures. The
// bounds are wide enough for such a machine and for the sampling itself:
// at 250 samples a second (the kernel's tick, the fastest that gives
// samples of their own) one busy thread gives 750 samples in 3 s, whose
// shares stray from the truth by up to 2 points as a matter of course. The
// benchmarks give the precise figures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "cliframe/prof/testing/pprof_tool.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"
#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

const std::string kProgram = CPU_SHARES_PATH;
const std::map<std::string, std::string> kEnv = {{"PATH", "/usr/bin:/bin"}, {"CPUPROFILE_FREQUENCY", "250"}};
constexpr double kShareBound = 6;  // percentage points

std::string tempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()))).string();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the program says it spent.
struct Report {
  std::map<std::string, double> spent;  // nanoseconds by function
  double processCpu = 0, samplerCpu = 0;
  bool done = false;
};

Report readReport(const std::string& out) {
  Report r;
  std::istringstream lines(out);
  for (std::string word; lines >> word;) {
    if (word == "function") {
      std::string name;
      double nanos = 0;
      lines >> name >> nanos;
      r.spent[name] = nanos;
    } else if (word == "process_cpu_ns") {
      lines >> r.processCpu;
    } else if (word == "sampler_cpu_ns") {
      lines >> r.samplerCpu;
    } else if (word == "done") {
      r.done = true;
    }
  }
  return r;
}

// The CPU time of the profile's samples in each of names, and of all
// samples.
std::map<std::string, double> profiledTime(const prof::testing::ReadProfile& p, const std::map<std::string, double>& names,
                                           double* all) {
  std::map<std::string, double> time;
  *all = 0;
  for (const prof::testing::ReadSample& s : p.samples) {
    *all += double(s.values.at(1));
    // The innermost of them: the work is theirs, also where a helper they
    // call is not inlined (an unoptimised build).
    bool found = false;
    for (const auto& location : s.locations) {
      for (const auto& frame : location.frames) {
        // Demangled, a function without arguments is its name and "()".
        std::string name = frame.function.substr(0, frame.function.find('('));
        if (!found && names.count(name) != 0) {
          time[name] += double(s.values.at(1));
          found = true;
        }
      }
    }
  }
  return time;
}

// Every function's share of the named functions' time in the profile,
// against its share of what they really spent, in percentage points.
void expectShares(const prof::testing::ReadProfile& p, const Report& r, double bound, const std::string& what) {
  double all = 0;
  std::map<std::string, double> profiled = profiledTime(p, r.spent, &all);
  double profiledSum = 0, spentSum = 0;
  for (const auto& [name, nanos] : r.spent) {
    profiledSum += profiled[name];
    spentSum += nanos;
  }
  ASSERT_GT(profiledSum, 0) << what;
  for (const auto& [name, nanos] : r.spent) {
    double expected = 100 * nanos / spentSum;
    double got = 100 * profiled[name] / profiledSum;
    std::cout << "[share] " << what << " " << name << " profile " << got << "% spent " << expected << "%\n";
    EXPECT_LT(std::fabs(got - expected), bound) << what << ": " << name << " has " << got << "%, spent " << expected << "%";
  }
}

prof::testing::ReadProfile mustRead(const std::string& data) {
  std::string error;
  std::optional<prof::testing::ReadProfile> p = prof::testing::ReadProfileProto(data, &error);
  EXPECT_TRUE(p) << error;
  return p ? *p : prof::testing::ReadProfile{};
}

struct ShareCase {
  const char* name;
  std::vector<std::string> args;
};

const ShareCase kShareCases[] = {
    {"631 on 1 thread", {"--mix", "631", "--threads", "1"}},
    {"631 on 16 threads", {"--mix", "631", "--threads", "16"}},
    {"4x1", {"--mix", "4x1"}},
};

// The whole run's profile, threads started after it began: every
// function's share, and the share of the process's CPU time the profile
// holds.
TEST(CpuProfileShares, FileHoldsTheKnownShares) {
  for (const ShareCase& c : kShareCases) {
    std::string file = tempPath("cpu_shares_file");
    std::vector<std::string> args = {kProgram, "work", "--for", "3s", "--profiler-cpu", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult run = RunProcess(kProgram, args, kEnv);
    ASSERT_EQ(run.exitStatus, 0) << c.name << ": " << run.err;
    Report r = readReport(run.out);
    ASSERT_TRUE(r.done) << run.out;
    std::string data = readFile(file);
    prof::testing::ReadProfile p = mustRead(data);
    std::filesystem::remove(file);
    expectShares(p, r, kShareBound, std::string("file ") + c.name);
    // go tool pprof reads the labels: the thread's name and the share.
    prof::testing::PprofRun tags = prof::testing::RunGoPprof(data, "-tags");
    EXPECT_EQ(tags.status, 0) << tags.output;
    EXPECT_NE(tags.output.find("thread: Total"), std::string::npos) << tags.output;
    EXPECT_NE(tags.output.find("cpu_shares"), std::string::npos) << "the threads' name:\n" << tags.output;
    EXPECT_NE(tags.output.find("share: Total"), std::string::npos) << tags.output;
    // The labels say the same: each call runs labelled with its function.
    for (const auto& [name, nanos] : r.spent) {
      int64_t labelled = p.Total(1, [&](const prof::testing::ReadSample& s) {
        auto share = s.labels.find("share");
        return share != s.labels.end() && share->second == name && s.Calls(name);
      });
      int64_t inFunction = p.Total(1, [&](const prof::testing::ReadSample& s) { return s.Calls(name + "()"); });
      EXPECT_GT(labelled, 0.9 * double(inFunction)) << c.name << ": " << name;
    }
    double profiled = p.Total(1, [](const prof::testing::ReadSample&) { return true; });
    std::cout << "[held] file " << c.name << " " << 100 * profiled / r.processCpu << "% of the process's CPU time, "
              << 100 * profiled / (r.processCpu - r.samplerCpu) << "% of it less the sampler's\n";
    EXPECT_GT(profiled, 0.85 * r.processCpu) << c.name;
    EXPECT_LT(profiled, 1.05 * r.processCpu) << c.name << ": more time than the process used";
  }
}

// A loopback port free now.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

// A profile of a running program, fetched by curl, the threads started
// before it.
TEST(CpuProfileShares, EndpointHoldsTheKnownShares) {
  for (const ShareCase& c : kShareCases) {
    std::string endpoint = "127.0.0.1:" + std::to_string(freePort());
    std::vector<std::string> args = {kProgram, "work", "--for", "5s", "--profiler-http", "--profiler-endpoint",
                                     endpoint};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess child(kProgram, args, kEnv);
    ASSERT_TRUE(child.WaitForOutput("started\n", 10000)) << child.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string file = tempPath("cpu_shares_http");
    ProcessResult curl;
    std::thread fetch([&] {
      curl = RunProcess("/usr/bin/curl", {"curl", "-sS", "-o", file, "http://" + endpoint + "/debug/pprof/profile?seconds=3"});
    });
    // What the process maps while it profiles and once it has: libdw for
    // the unwinding, never libprofiler.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string maps = readFile("/proc/" + std::to_string(child.Pid()) + "/maps");
    fetch.join();
    std::string mapsAfter = readFile("/proc/" + std::to_string(child.Pid()) + "/maps");
    ProcessResult run = child.Wait();
    ASSERT_EQ(curl.exitStatus, 0) << c.name << ": " << curl.err << "the program: status " << run.exitStatus
                                  << ", signal " << run.signal << ", " << run.err;
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(maps.find("/libdw"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("libprofiler"), std::string::npos) << maps;
    EXPECT_EQ(mapsAfter.find("libprofiler"), std::string::npos) << mapsAfter;
    Report r = readReport(run.out);
    prof::testing::ReadProfile p = mustRead(readFile(file));
    std::filesystem::remove(file);
    expectShares(p, r, kShareBound, std::string("endpoint ") + c.name);
  }
}

// Threads that load and unload a library and resolve a name without pause,
// beside a profile at 4,000 samples a second: the program neither freezes
// nor loses its profile, which shows the loading threads' own function.
TEST(CpuProfileBesideTheLoader, NeverFreezes) {
  for (int round = 0; round < 5; ++round) {
    std::string file = tempPath("cpu_shares_loader");
    auto env = kEnv;
    env["CPUPROFILE_FREQUENCY"] = "4000";
    ChildProcess child(kProgram, {kProgram, "work", "--for", "2s", "--threads", "1", "--loaders", "4",
                                  "--profiler-cpu", file}, env);
    // The watchdog: two seconds of work and the profile's writing take far
    // less than this.
    bool ended = child.WaitForClose(60000);
    if (!ended) child.Signal(SIGKILL);
    ProcessResult run = child.Wait();
    ASSERT_TRUE(ended) << "round " << round << ": the program froze";
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    prof::testing::ReadProfile p = mustRead(readFile(file));
    std::filesystem::remove(file);
    int64_t loading = p.Total(0, [](const prof::testing::ReadSample& s) { return s.Calls("loadAndResolve"); });
    EXPECT_GT(loading, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace cliframe::testing
