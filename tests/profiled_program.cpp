// profiled: the program the end-to-end tests of the profiling endpoints
// run. Its one command, `serve`, carries the log and profiler options,
// prints "ready <address of spinWork>" and then runs until SIGINT or
// SIGTERM (or for --for), spinning in spinWork with --spin so that CPU
// profiles have samples to name, and with --log-threads N logging a record
// at a time from N threads so that profiles meet a busy logger.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/log_options.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/cli/profiler_options.hpp"
#include "cliframe/log/default.hpp"

using namespace cliframe;

// Burns processor time; its name is what the profiles must show.
[[gnu::noinline]] double spinWork(int rounds) {
  double x = 0;
  for (int i = 1; i <= rounds; ++i) x += std::sqrt(static_cast<double>(i)) / i;
  return x;
}

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

struct serveCommand : cli::PlainCommand, cli::LogOptions, cli::ProfilerOptions, cli::Initializer {
  Duration For{};
  bool Spin = false;
  bool Fail = false;
  int64_t LogThreads = 0;

  static Declaration declaration() {
    return Declare<serveCommand>(
        Embed<cli::PlainCommand>(R"(name:"serve" short-description:"serves until SIGINT or SIGTERM")"),
        Embed<cli::LogOptions>(R"(group:"Log Options")"), Embed<cli::ProfilerOptions>(R"(group:"Profiler Options")"),
        Field("For", &serveCommand::For, R"(long:"for" default:"0s" description:"stop after this long; 0 waits for a signal")"),
        Field("Spin", &serveCommand::Spin, R"(long:"spin" description:"keep a processor busy")"),
        Field("Fail", &serveCommand::Fail, R"(long:"fail" description:"end with an error")"),
        Field("LogThreads", &serveCommand::LogThreads,
              R"(long:"log-threads" default:"0" description:"threads that log without pause")"));
  }

  Error Init(cli::App& app) override {
    if (Error err = LogOptions::Init(app)) return err;
    return ProfilerOptions::Init(app);
  }

  Error Execute(const std::vector<std::string>&) override {
    std::string ready = "ready " + std::to_string(reinterpret_cast<uintptr_t>(&spinWork)) + "\n";
    (void)!::write(STDOUT_FILENO, ready.data(), ready.size());  // the tests wait for it; nothing to do if it fails
    const sigset_t set = stopSignals();
    const auto end = std::chrono::steady_clock::now() + For;
    std::atomic<bool> stop{false};
    std::vector<std::jthread> loggers;
    for (int64_t i = 0; i < LogThreads; ++i) {
      loggers.emplace_back([&stop, i] {
        for (int64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) log::Infof("record %d of logger %d", n, i);
      });
    }
    volatile double sink = 0;
    for (;;) {
      if (For > Duration::zero() && std::chrono::steady_clock::now() >= end) break;
      timespec wait{0, Spin ? 0 : 50'000'000};
      if (::sigtimedwait(&set, nullptr, &wait) > 0) break;
      if (Spin) sink = sink + spinWork(200000);
    }
    stop = true;
    return Fail ? NewError("failed as asked") : Error();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread inherits the
  // mask and only sigtimedwait takes the signals.
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  cli::App app = cli::New("profiled", "", "", "serves the profiling endpoints for tests");
  static serveCommand serve;
  app.AddCommand(&serve);
  app.RunMain(argc, argv);
}
