#include "cliframe/prof/cpu_profile.hpp"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "cliframe/prof/internal/heap/allocator.hpp"
#include "cliframe/prof/internal/cpu/cpu_profile_proto.hpp"
#include "cliframe/prof/internal/cpu/cpu_sampler.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof {

namespace {

constexpr int64_t kDefaultHz = 100;
constexpr int64_t kMaxHz = 10'000;

// The sampling rate: CPUPROFILE_FREQUENCY when it is a whole number from 1
// to kMaxHz, else 100 a second.
int64_t samplingHz() {
  const char* text = std::getenv("CPUPROFILE_FREQUENCY");
  if (text == nullptr || *text == '\0') return kDefaultHz;
  char* end = nullptr;
  long long hz = std::strtoll(text, &end, 10);
  return *end == '\0' && hz >= 1 && hz <= kMaxHz ? hz : kDefaultHz;
}

// A profile that runs: where it goes, its sampler and when it started.
struct Session {
  Writer out;
  internal::cpu::SamplerHandle sampler;
  int64_t periodNanos;
  std::chrono::steady_clock::time_point start;
};

class CpuProfiler {
 public:
  Error start(Writer out) CLIFRAME_EXCLUDES(mu_) {
    runtime::LockGuard lock(mu_);
    if (busy_) return NewError("cpu profiling already in use");
    int64_t periodNanos = 1'000'000'000 / samplingHz();
    Result<internal::cpu::SamplerHandle> sampler = internal::cpu::StartSampler(periodNanos);
    if (!sampler.ok()) return sampler.error();
    session_ = Session{std::move(out), std::move(*sampler), periodNanos, std::chrono::steady_clock::now()};
    busy_ = true;
    return {};
  }

  void stop() CLIFRAME_EXCLUDES(mu_) {
    std::optional<Session> session;
    {
      runtime::LockGuard lock(mu_);
      if (!session_) return;
      session.swap(session_);
    }
    internal::cpu::Recording recording = internal::cpu::StopSampler(std::move(session->sampler));
    auto duration = std::chrono::steady_clock::now() - session->start;
    {
      runtime::LockGuard lock(mu_);
      busy_ = false;
    }
    // The profiler is free again: naming the samples' functions, and the
    // stream, which may take as long as its reader likes (a client that
    // stopped reading), hold up no other profile.
    session->out(internal::cpu::CpuProfileProto(recording, session->periodNanos, duration));
    // What naming the functions and encoding the profile freed goes back
    // too: a thread's arena keeps it otherwise.
    internal::ReleaseFreeMemory();
  }

 private:
  runtime::Mutex mu_;
  bool busy_ CLIFRAME_GUARDED_BY(mu_) = false;  // from start until the sampler has stopped
  std::optional<Session> session_ CLIFRAME_GUARDED_BY(mu_);
};

// Created on the first start and never destroyed: a profile may still be
// stopped while the process exits.
CpuProfiler& profiler() {
  static CpuProfiler* p = new CpuProfiler;
  return *p;
}

}  // namespace

Error StartCPUProfile(Writer out) { return profiler().start(std::move(out)); }

void StopCPUProfile() { profiler().stop(); }

}  // namespace cliframe::prof
