// A record dropped by its level: through the default-logger functions
// (log::Infof with the default logger at level error) and through a logger
// the caller holds, on 1 and 4 threads, with the allocations per record
// counted by a replaced operator new.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "cliframe/log/default.hpp"

namespace {

std::atomic<long> gAllocations{0};

// Makes a default logger that drops info records; thread 0 does it.
void dropInfo(benchmark::State& state) {
  if (state.thread_index() != 0) return;
  cliframe::log::LoggerFactory factory;
  factory.Level = "error";
  cliframe::log::SetDefaultFactory(factory);
  cliframe::log::SetDefaultLogger(cliframe::log::New());
}

// Allocations per record, over every thread of the run.
void countAllocations(benchmark::State& state, long before) {
  state.counters["allocs/record"] = benchmark::Counter(
      double(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_DefaultLoggerDropped(benchmark::State& state) {
  dropInfo(state);
  long before = gAllocations.load();
  for (auto _ : state) cliframe::log::Infof("dropped %d", 42);
  countAllocations(state, before);
}

void BM_HeldLoggerDropped(benchmark::State& state) {
  dropInfo(state);
  std::shared_ptr<cliframe::log::Logger> logger = cliframe::log::DefaultLogger();
  long before = gAllocations.load();
  for (auto _ : state) logger->Infof("dropped %d", 42);
  countAllocations(state, before);
}

}  // namespace

// The counting allocator: malloc and free underneath, as the library's own.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // free of what this new took from malloc
void* operator new(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

BENCHMARK(BM_DefaultLoggerDropped)->Threads(1)->Threads(4);
BENCHMARK(BM_HeldLoggerDropped)->Threads(1)->Threads(4);
BENCHMARK_MAIN();
