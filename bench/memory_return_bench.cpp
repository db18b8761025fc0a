// Memory the profiling facility gives back to the system, as the
// process's resident memory shows it: what RunGC returns of 60 MiB freed
// in holes that the heap cannot trim from its top, and how much more
// anonymous memory stays resident after three CPU profiles, each started
// in a thread of its own, than after the first. libprofiler's buffers,
// some 10 MB a profile, should leave next to nothing behind.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/testing/busy_loop.hpp"
#include "cliframe/prof/testing/resident_memory.hpp"

namespace {

using namespace cliframe;

constexpr double kMiB = 1 << 20;

void BM_RunGCGivesBackFreedHoles(benchmark::State& state) {
  constexpr size_t kBlock = 4096, kBlocks = (64 << 20) / kBlock;
  for (auto _ : state) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t i = 0; i < kBlocks; ++i) {
      blocks.emplace_back(new char[kBlock]);
      std::memset(blocks.back().get(), 1, kBlock);
    }
    // Every sixteenth block stays, so that the freed ones lie in holes.
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (i % 16 != 0) blocks[i].reset();
    }
    int64_t before = prof::testing::ResidentBytes();
    prof::RunGC();
    state.counters["freed_MiB"] = double(kBlocks - kBlocks / 16) * kBlock / kMiB;
    state.counters["given_back_MiB"] = double(before - prof::testing::ResidentBytes()) / kMiB;
  }
}
BENCHMARK(BM_RunGCGivesBackFreedHoles)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 300 ms CPU profile started and stopped on a new thread; its error, if
// it cannot start.
Error profileInAThread() {
  Error err;
  std::thread([&err] {
    std::string profile;
    err = prof::StartCPUProfile([&profile](std::string_view part) { profile.append(part); });
    if (err) return;
    prof::testing::BusyLoopMarker(std::chrono::milliseconds(300));
    prof::StopCPUProfile();
  }).join();
  return err;
}

void BM_CpuProfilesLeaveNoBuffersResident(benchmark::State& state) {
  // The first profile loads libprofiler and the function names for good.
  if (Error err = profileInAThread()) {
    state.SkipWithError(err.message().c_str());
    return;
  }
  for (auto _ : state) {
    int64_t before = prof::testing::AnonymousResidentBytes();
    for (int i = 0; i < 3; ++i) (void)profileInAThread();
    state.counters["rss_anon_growth_KiB"] = double(prof::testing::AnonymousResidentBytes() - before) / 1024;
  }
}
BENCHMARK(BM_CpuProfilesLeaveNoBuffersResident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
