// Do not depend on directly: the CPU profile's sampling, from the timers
// to the unwound and counted stacks.
//
// While a profile runs, the profiler's own thread ("cpu sampler") wakes
// every 10 ms: it arms a timer on each thread that has none yet (so that a
// thread started meanwhile is sampled within 20 ms; sooner when the thread
// starter tells it of the thread), drops the timers of threads that ended,
// and unwinds the samples the signal handler captured since, counting each
// distinct stack with its thread's name and labels. Its own thread is left
// unsampled: what it spends is the profile's cost, not the program's work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cliframe/base/result.hpp"

namespace cliframe::prof::internal::cpu {

// A stack and how many sampling periods it was seen for.
struct RecordedStack {
  std::vector<uintptr_t> frames;  // the interrupted instruction, then return addresses
  std::string stopped;            // why the unwinding ended early; empty when it did not
  std::vector<std::pair<std::string, std::string>> labels;  // the thread's name first, as "thread"
  int64_t periods = 0;
};

// What a profile recorded.
struct Recording {
  std::vector<RecordedStack> stacks;
  std::vector<std::string> comments;  // what a reader of the profile should know of its sampling
};

class CpuSampler;

// Stops a sampler that was never stopped with StopSampler, dropping what it
// recorded.
struct SamplerDeleter {
  void operator()(CpuSampler* sampler) const;
};

// A running sampler, owned.
using SamplerHandle = std::unique_ptr<CpuSampler, SamplerDeleter>;

// Starts sampling every thread of the process once per periodNanos of its
// CPU time. Fails with "cpu profiling unavailable: <reason>" when libdw,
// the signal handler or the sample buffer cannot be had. Not thread-safe:
// the caller keeps to one sampler at a time.
Result<SamplerHandle> StartSampler(int64_t periodNanos);

// Stops the sampler, unwinds what it still holds and gives the recording.
Recording StopSampler(SamplerHandle sampler);

// Tells the running sampler, if any, that a thread has started, so that
// it is given its timer now rather than at the next scan. Thread-safe.
void NoteThreadStarted();

}  // namespace cliframe::prof::internal::cpu
