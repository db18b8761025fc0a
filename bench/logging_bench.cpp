// Writes records (a message and five fields; 300,000 a run, or
// BENCH_LOG_RECORDS) to a file through our JSON and text formats, with 1,
// 2, 4 and 8 threads, beside
//   raw write(2): the same number of write(2) calls of lines of the same
//     length, the limit for one write per record;
//   spdlog: a file sink with a pattern that writes the same line, flushed
//     after every record so that it too makes one write(2) per record; and
//     spdlog's default buffered file sink, which writes many records at once;
// and the same to standard error (made the file for the run), one thread,
// JSON: ours, raw write(2) and spdlog's standard-error sink, which flushes
// every record itself. Then each line format rendered into memory, with 0
// and 5 fields, where nothing is written.
// `logging_bench --whole-process raw|cliframe` instead writes one run's
// records, JSON, one thread, and exits: the suite times such processes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/logger.hpp"

namespace {

// Records per run.
const int kRecords = [] {
  const char* text = std::getenv("BENCH_LOG_RECORDS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 300'000;
}();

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
  int savedStderr = -1;  // standard error as it was before a run put the file in its place
  std::shared_ptr<cliframe::log::Logger> logger;
  std::shared_ptr<spdlog::logger> spd;
  std::string line;  // for raw write(2)
};
Run run;

// Opens the output file into run.fd; onStderr puts it in the place of
// standard error for the run, and run.fd is then standard error.
void openOutput(bool onStderr = false) {
  run.fd = ::open(outputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (run.fd < 0) std::perror("open");
  if (onStderr && run.fd >= 0) {
    run.savedStderr = ::dup(STDERR_FILENO);
    ::dup2(run.fd, STDERR_FILENO);
    ::close(run.fd);
    run.fd = STDERR_FILENO;
  }
}

// Closes the output and returns the number of lines in it.
long closeAndCountLines() {
  if (run.savedStderr >= 0) {
    ::dup2(run.savedStderr, STDERR_FILENO);
    ::close(run.savedStderr);
  } else if (run.fd >= 0) {
    ::close(run.fd);
  }
  run.fd = -1;
  std::FILE* f = std::fopen(outputPath().c_str(), "rb");
  long lines = 0;
  char buffer[1 << 16];
  for (std::size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
    for (std::size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
  }
  if (f) std::fclose(f);
  return lines;
}

// Closes the output and checks its lines: a run that lost or split lines
// must not pass for a fast one.
void closeAndCheck(benchmark::State& state) {
  long lines = closeAndCountLines();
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

void BM_Raw(benchmark::State& state, const char* format, bool onStderr) {
  if (state.thread_index() == 0) {
    openOutput(onStderr);
    run.line = sampleLine(format);
  }
  for (auto _ : state) {
    if (::write(run.fd, run.line.data(), run.line.size()) < 0) state.SkipWithError("write failed");
  }
  finish(state);
}

void BM_Ours(benchmark::State& state, const char* format, bool onStderr) {
  if (state.thread_index() == 0) {
    openOutput(onStderr);
    run.logger = ourLogger(format, run.fd);
  }
  int i = 0;
  for (auto _ : state) run.logger->Infof("request %d handled", ++i);
  finish(state);
}

// The same members as our lines, rendered by spdlog's pattern and fmt.
constexpr char kSpdJsonPattern[] = R"({"attempt":3,"component":"bench","level":"%l",%v,"time":"%Y-%m-%dT%H:%M:%S.%F%z"})";
constexpr char kSpdTextPattern[] = R"(time="%Y-%m-%dT%H:%M:%S.%F%z" level=%l %v)";

enum class SpdSink { FileFlushed, FileBuffered, Stderr };

void BM_Spdlog(benchmark::State& state, const char* format, SpdSink kind) {
  bool json = std::string(format) == "json";
  bool flushEach = kind != SpdSink::FileBuffered;
  if (state.thread_index() == 0) {
    spdlog::sink_ptr sink;
    if (kind == SpdSink::Stderr) {
      openOutput(true);
      sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    } else {
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(outputPath(), true);
    }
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

// One record rendered by a format into memory: what a line costs before
// it is written, with no fields or the five.
void BM_Format(benchmark::State& state, const char* format, bool withFields) {
  cliframe::structlog::LoggerIo io;
  size_t bytes = 0;
  io.output = [&bytes](std::string_view line) {
    bytes += line.size();
    return cliframe::Error();
  };
  cliframe::log::LoggerFactory factory{.Level = "info", .Format = format, .Io = io};
  auto logger = factory.New(withFields ? benchFields() : cliframe::log::Fields{});
  if (!logger.ok()) return state.SkipWithError(logger.error().message().c_str());
  int i = 0;
  for (auto _ : state) (*logger)->Infof("request %d handled", ++i);
  if (bytes == 0) state.SkipWithError("nothing was rendered");
  state.SetItemsProcessed(state.iterations());
}

// The whole-process run: the records of one run, JSON, one thread, written
// to the output file by `sink` ("raw" or "cliframe") before the process
// exits, so that the suite times the process from start to exit; the suite
// counts the file's lines afterwards, outside the time. Returns the exit
// status: 1 when a write failed.
int writeWholeProcess(const std::string& sink) {
  openOutput();
  if (run.fd < 0) return 1;
  if (sink == "raw") {
    run.line = sampleLine("json");
    for (int i = 0; i < kRecords; ++i) {
      if (::write(run.fd, run.line.data(), run.line.size()) < 0) return 1;
    }
  } else if (sink == "cliframe") {
    run.logger = ourLogger("json", run.fd);
    if (run.logger == nullptr) return 1;
    for (int i = 1; i <= kRecords; ++i) run.logger->Infof("request %d handled", i);
  } else {
    std::fprintf(stderr, "unknown sink `%s'\n", sink.c_str());
    return 1;
  }
  return ::close(run.fd) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--whole-process") return writeWholeProcess(argv[2]);
  for (const char* format : {"json", "text"}) {
    std::string f = format;
    for (bool withFields : {false, true}) {
      benchmark::RegisterBenchmark(("format/" + f + "/fields:" + (withFields ? "5" : "0")).c_str(), BM_Format, format,
                                   withFields);
    }
  }
  for (int threads : {1, 2, 4, 8}) {
    for (const char* format : {"json", "text"}) {
      std::string f = format;
      for (auto* b : {benchmark::RegisterBenchmark(("file/raw/" + f).c_str(), BM_Raw, format, false),
                      benchmark::RegisterBenchmark(("file/cliframe/" + f).c_str(), BM_Ours, format, false),
                      benchmark::RegisterBenchmark(("file/spdlog/" + f).c_str(), BM_Spdlog, format, SpdSink::FileFlushed),
                      benchmark::RegisterBenchmark(("file/spdlog_buffered/" + f).c_str(), BM_Spdlog, format,
                                                   SpdSink::FileBuffered)}) {
        b->Iterations(kRecords / threads)->Threads(threads)->UseRealTime()->Unit(benchmark::kMillisecond);
      }
    }
  }
  for (auto* b : {benchmark::RegisterBenchmark("stderr/raw/json", BM_Raw, "json", true),
                  benchmark::RegisterBenchmark("stderr/cliframe/json", BM_Ours, "json", true),
                  benchmark::RegisterBenchmark("stderr/spdlog/json", BM_Spdlog, "json", SpdSink::Stderr)}) {
    b->Iterations(kRecords)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::remove(outputPath().c_str());
  return 0;
}
