// The profiling facility: recording a trace event while no trace runs, the
// thread dump (the "goroutine" profile) of 10 to 10,000 parked threads,
// function names of 1,000 and 100,000 addresses inside this binary, and
// encoding a CPU profile of 1, 10 and 30 seconds of samples into the
// named profile.proto that viewers read.
#include <benchmark/benchmark.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cliframe/prof/internal/cpu/cpu_profile_proto.hpp"
#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/threads.hpp"
#include "cliframe/prof/trace.hpp"

namespace {

using namespace cliframe;

void BM_TraceEventNoTrace(benchmark::State& state) {
  for (auto _ : state) {
    if (runtime::Tracing()) runtime::TraceInstant("bench", "event", {{"key", "value"}});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceEventNoTrace);

// The same without the call site's test: the function's own early return.
void BM_TraceEventNoTraceUnguarded(benchmark::State& state) {
  for (auto _ : state) {
    runtime::TraceInstant("bench", "event", {{"key", "value"}});
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceEventNoTraceUnguarded);

// n threads parked on a condition variable until the object ends, each on
// a small stack so that 10,000 fit.
class ParkedThreads {
 public:
  explicit ParkedThreads(int64_t n) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    for (int64_t i = 0; i < n; ++i) {
      pthread_t t;
      if (pthread_create(&t, &attr, park, this) != 0) break;
      threads_.push_back(t);
    }
    pthread_attr_destroy(&attr);
  }
  ~ParkedThreads() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    for (pthread_t t : threads_) pthread_join(t, nullptr);
  }
  size_t size() const { return threads_.size(); }

 private:
  static void* park(void* self) {
    auto* p = static_cast<ParkedThreads*>(self);
    std::unique_lock lock(p->mutex_);
    p->wake_.wait(lock, [p] { return p->released_; });
    return nullptr;
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::vector<pthread_t> threads_;
};

void discard(std::string_view text) { benchmark::DoNotOptimize(text.data()); }

// The dump as `goroutine?debug=2` serves it: one block per thread, named.
void BM_ThreadDump(benchmark::State& state) {
  ParkedThreads threads(state.range(0));
  if (threads.size() != size_t(state.range(0))) return state.SkipWithError("cannot start the threads");
  const prof::Profile* goroutine = prof::LookupProfile("goroutine");
  (void)goroutine->WriteTo(discard, 2);  // loads libdw outside the timing
  for (auto _ : state) (void)goroutine->WriteTo(discard, 2);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThreadDump)->RangeMultiplier(10)->Range(10, 10'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The stacks alone, without naming or text.
void BM_ThreadSnapshot(benchmark::State& state) {
  ParkedThreads threads(state.range(0));
  if (threads.size() != size_t(state.range(0))) return state.SkipWithError("cannot start the threads");
  for (auto _ : state) benchmark::DoNotOptimize(prof::SnapshotThreads());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThreadSnapshot)->RangeMultiplier(10)->Range(10, 10'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// n addresses spread evenly over this executable's code.
std::vector<uintptr_t> addressesInBinary(size_t n) {
  struct Range {
    uintptr_t begin = 0, end = 0;
  } text;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        auto* range = static_cast<Range*>(out);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& h = info->dlpi_phdr[i];
          if (h.p_type == PT_LOAD && (h.p_flags & PF_X) != 0) {
            range->begin = info->dlpi_addr + h.p_vaddr;
            range->end = range->begin + h.p_memsz;
          }
        }
        return 1;  // the first module is the executable
      },
      &text);
  std::vector<uintptr_t> addresses;
  for (size_t i = 0; i < n; ++i) addresses.push_back(text.begin + (text.end - text.begin) * i / n);
  return addresses;
}

void BM_SymbolLookup(benchmark::State& state) {
  std::vector<uintptr_t> addresses = addressesInBinary(size_t(state.range(0)));
  if (prof::LoadSymbolizer()) return state.SkipWithError("libdw cannot be loaded");
  size_t named = 0;
  for (auto _ : state) {
    named = 0;
    for (uintptr_t a : addresses) named += prof::FunctionForAddress(a).has_value();
  }
  if (named == 0) state.SkipWithError("no address was named");
  state.counters["named"] = double(named);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SymbolLookup)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// What the sampler records over seconds of one busy thread at its default
// 100 samples a second: a stack per sample, 24 frames deep, drawn from
// 2,000 places in this binary.
prof::internal::cpu::Recording recordedCpuProfile(int64_t seconds) {
  const std::vector<uintptr_t> places = addressesInBinary(2'000);
  std::mt19937 random(42);
  prof::internal::cpu::Recording recording;
  for (int64_t sample = 0; sample < seconds * 100; ++sample) {
    prof::internal::cpu::RecordedStack stack{{}, "", {{"thread", "worker"}}, 1};
    for (int frame = 0; frame < 24; ++frame) stack.frames.push_back(places[random() % places.size()]);
    recording.stacks.push_back(std::move(stack));
  }
  return recording;
}

void BM_EncodeCpuProfile(benchmark::State& state) {
  const prof::internal::cpu::Recording recorded = recordedCpuProfile(state.range(0));
  if (prof::LoadSymbolizer()) return state.SkipWithError("libdw cannot be loaded");
  size_t bytes = 0;
  for (auto _ : state) bytes = prof::internal::cpu::CpuProfileProto(recorded, 10'000'000, std::chrono::seconds(state.range(0))).size();
  state.counters["bytes"] = double(bytes);
  state.SetComplexityN(state.range(0));
}
// Seconds an encoding: one at a time, three times each.
BENCHMARK(BM_EncodeCpuProfile)
    ->Arg(1)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
