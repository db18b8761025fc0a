// Writes 1,000,000 records (a message and five fields) to a file through
// our JSON and text formats, with 1 and 4 threads, beside
//   raw write(2): the same number of write(2) calls of lines of the same
//     length, the limit for one write per record;
//   spdlog: a file sink with a pattern that writes the same line, flushed
//     after every record so that it too makes one write(2) per record; and,
//     for reference only, spdlog's default buffered file sink.
// Prints records per second and the ratios to the raw limit and to spdlog.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/logger.hpp"

namespace {

constexpr int kRecords = 1'000'000;

std::string outputPath() { return (std::filesystem::temp_directory_path() / "cliframe_logging_bench.log").string(); }

const cliframe::log::Fields& benchFields() {
  static const auto* fields = new cliframe::log::Fields{
      {"attempt", 3}, {"component", "bench"}, {"ok", true}, {"ratio", 0.25}, {"user", "alice smith"}};
  return *fields;
}

// State shared by the threads of one run, set up and checked by thread 0
// outside the timed loop.
struct Run {
  int fd = -1;
  std::shared_ptr<cliframe::log::Logger> logger;
  std::shared_ptr<spdlog::logger> spd;
  std::string line;  // for raw write(2)
};
Run run;

void openOutput() {
  run.fd = ::open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (run.fd < 0) std::perror("open");
}

// Closes the output and counts its lines: a run that lost or split lines
// must not pass for a fast one.
void closeAndCheck(benchmark::State& state) {
  if (run.fd >= 0) ::close(run.fd);
  run.fd = -1;
  std::FILE* f = std::fopen(outputPath().c_str(), "rb");
  long lines = 0;
  char buffer[1 << 16];
  for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  }
  if (f) std::fclose(f);
  if (lines != kRecords) state.SkipWithError(("wrote " + std::to_string(lines) + " lines").c_str());
}

std::shared_ptr<cliframe::log::Logger> ourLogger(const char* format, int fd) {
  cliframe::structlog::LoggerIo io;
  io.output = cliframe::structlog::FdOutput(fd);
  cliframe::log::LoggerFactory factory{.Level = "info", .Format = format, .Io = io};
  cliframe::Result<std::shared_ptr<cliframe::log::Logger>> logger = factory.New(benchFields());
  if (!logger.ok()) {
    std::fprintf(stderr, "%s\n", logger.error().message().c_str());
    return nullptr;
  }
  return *logger;
}

// One line of our format, to size the raw writes.
std::string sampleLine(const char* format) {
  std::string line;
  cliframe::structlog::LoggerIo io;
  io.output = [&line](std::string_view l) {
    line = l;
    return cliframe::Error();
  };
  cliframe::log::LoggerFactory factory{.Level = "info", .Format = format, .Io = io};
  factory.New(benchFields()).value()->Infof("request %d handled", 123456);
  return line;
}

void finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    closeAndCheck(state);
    run = Run();
  }
}

void BM_Raw(benchmark::State& state, const char* format) {
  if (state.thread_index() == 0) {
    openOutput();
    run.line = sampleLine(format);
  }
  for (auto _ : state) {
    if (::write(run.fd, run.line.data(), run.line.size()) < 0) state.SkipWithError("write failed");
  }
  finish(state);
}

void BM_Ours(benchmark::State& state, const char* format) {
  if (state.thread_index() == 0) {
    openOutput();
    run.logger = ourLogger(format, run.fd);
  }
  int i = 0;
  for (auto _ : state) run.logger->Infof("request %d handled", ++i);
  finish(state);
}

// The same members as our lines, rendered by spdlog's pattern and fmt.
constexpr char kSpdJsonPattern[] = R"({"attempt":3,"component":"bench","level":"%l",%v,"time":"%Y-%m-%dT%H:%M:%S.%F%z"})";
constexpr char kSpdTextPattern[] = R"(time="%Y-%m-%dT%H:%M:%S.%F%z" level=%l %v)";

void BM_Spdlog(benchmark::State& state, const char* format, bool flushEach) {
  bool json = std::string(format) == "json";
  if (state.thread_index() == 0) {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(outputPath(), true);
    run.spd = std::make_shared<spdlog::logger>("bench", sink);
    run.spd->set_pattern(json ? kSpdJsonPattern : kSpdTextPattern, spdlog::pattern_time_type::local);
    if (flushEach) run.spd->flush_on(spdlog::level::trace);
  }
  int i = 0;
  for (auto _ : state) {
    ++i;
    if (json) {
      run.spd->info(R"("msg":"request {} handled","ok":{},"ratio":{},"user":"{}")", i, true, 0.25, "alice smith");
    } else {
      run.spd->info(R"(msg="request {} handled" attempt={} component={} ok={} ratio={} user="{}")", i, 3, "bench",
                    true, 0.25, "alice smith");
    }
  }
  if (state.thread_index() == 0) run.spd->flush();
  finish(state);
}

// Keeps each run's rate for the table after Google Benchmark's own output.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) rates[r.benchmark_name()] = r.counters.at("items_per_second");
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

std::string name(const std::string& base, int threads) {
  return base + "/iterations:" + std::to_string(kRecords / threads) + "/real_time/threads:" + std::to_string(threads);
}

}  // namespace

int main(int argc, char** argv) {
  const int threadCounts[] = {1, 4};
  const char* formats[] = {"json", "text"};
  for (int threads : threadCounts) {
    for (const char* format : formats) {
      std::string f = format;
      for (auto* b : {benchmark::RegisterBenchmark(("raw/" + f).c_str(), BM_Raw, format),
                      benchmark::RegisterBenchmark(("cliframe/" + f).c_str(), BM_Ours, format),
                      benchmark::RegisterBenchmark(("spdlog/" + f).c_str(), BM_Spdlog, format, true),
                      benchmark::RegisterBenchmark(("spdlog_buffered/" + f).c_str(), BM_Spdlog, format, false)}) {
        b->Iterations(kRecords / threads)->Threads(threads)->UseRealTime()->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-8s %-7s %14s %14s %14s %10s %10s %18s\n", "threads", "format", "raw rec/s", "cliframe rec/s",
              "spdlog rec/s", "vs raw", "vs spdlog", "spdlog buffered");
  for (int threads : threadCounts) {
    for (const char* format : formats) {
      std::string f = format;
      auto rate = [&](const std::string& base) {
        auto it = reporter.rates.find(name(base + "/" + f, threads));
        return it == reporter.rates.end() ? 0.0 : it->second;
      };
      double raw = rate("raw"), ours = rate("cliframe"), spd = rate("spdlog"), buffered = rate("spdlog_buffered");
      std::printf("%-8d %-7s %14.0f %14.0f %14.0f %10.2f %10.2f %18.0f\n", threads, format, raw, ours, spd,
                  raw > 0 ? ours / raw : 0, spd > 0 ? ours / spd : 0, buffered);
    }
  }
  std::remove(outputPath().c_str());
  return 0;
}
