// Lock and unlock of prof's instrumented locks beside std::mutex and
// std::shared_mutex: uncontended on one thread, and four threads taking
// one lock at once, with the block rate and the mutex fraction at 0 (off)
// and at 1 (every event recorded). Off, an instrumented lock should cost
// what the standard one costs.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>

#include "cliframe/runtime/mutex.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/runtime/shared_mutex.hpp"
#include "cliframe/runtime/spinning_mutex.hpp"

namespace {

// Sets both rates for a run; thread 0 does it, outside the timed loop.
void setRates(benchmark::State& state) {
  if (state.thread_index() != 0) return;
  cliframe::prof::SetBlockProfileRate(state.range(0));
  cliframe::prof::SetMutexProfileFraction(state.range(0));
}

template <class M>
void exclusive(benchmark::State& state) {
  static M mutex;
  static long counter = 0;  // guarded by mutex
  setRates(state);
  for (auto _ : state) {
    std::lock_guard lock(mutex);
    benchmark::DoNotOptimize(++counter);
  }
  state.SetItemsProcessed(state.iterations());
}

template <class M>
void shared(benchmark::State& state) {
  static M mutex;
  static long counter = 0;
  setRates(state);
  for (auto _ : state) {
    std::shared_lock lock(mutex);
    benchmark::DoNotOptimize(counter);
  }
  state.SetItemsProcessed(state.iterations());
}

#define LOCK_BENCH(f, M)                                     \
  BENCHMARK(f<M>)->Name(#f "/" #M)->Arg(0)->Threads(1);      \
  BENCHMARK(f<M>)->Name(#f "/" #M)->Arg(0)->Arg(1)->Threads(4)->UseRealTime();

LOCK_BENCH(exclusive, std::mutex)
LOCK_BENCH(exclusive, cliframe::runtime::Mutex)
LOCK_BENCH(exclusive, cliframe::runtime::SpinningMutex)
LOCK_BENCH(exclusive, std::shared_mutex)
LOCK_BENCH(exclusive, cliframe::runtime::SharedMutex)
LOCK_BENCH(shared, std::shared_mutex)
LOCK_BENCH(shared, cliframe::runtime::SharedMutex)

}  // namespace

BENCHMARK_MAIN();
