// The CPU-bound workload the CPU profile's overhead is measured on: a
// cliframe program whose one command, `work`, carries the log and profiler
// options and renders --records JSON log records with five fields into
// memory (nothing is written, so no pipe or disk adds its noise), then
// prints "work <milliseconds> <bytes rendered>" for the loop alone. With
// --hold it then waits for the end of its standard input, so that a
// profile requested over HTTP can be answered before the process ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/log/factory.hpp"
#include "cliframe/log/logger.hpp"

using namespace cliframe;

struct workCommand : cli::Command {
  int64_t Records = 0;
  bool Hold = false;

  static Declaration declaration() {
    return Declare<workCommand>(
        Embed<cli::Command>(R"(name:"work" short-description:"renders log records into memory")"),
        Field("Records", &workCommand::Records, R"(long:"records" default:"1000000" description:"records to render")"),
        Field("Hold", &workCommand::Hold, R"(long:"hold" description:"wait for the end of standard input before ending")"));
  }

  Error Execute(const std::vector<std::string>&) override {
    size_t bytes = 0;
    structlog::LoggerIo io;
    io.output = [&bytes](std::string_view line) {
      bytes += line.size();
      return Error();
    };
    log::LoggerFactory factory{.Level = "info", .Format = "json", .Io = io};
    auto logger = factory.New({{"attempt", 3}, {"component", "bench"}, {"ok", true}, {"ratio", 0.25}, {"user", "alice"}});
    if (!logger.ok()) return logger.error();
    auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < Records; ++i) (*logger)->Infof("request %d handled", i);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("work %.3f %zu\n", ms, bytes);
    std::fflush(stdout);
    char buffer[256];
    while (Hold && ::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("cpu_workload", "", "", "a CPU-bound workload");
  static workCommand& work = *new workCommand;
  app.AddCommand(&work);
  app.RunMain(argc, argv);
}
