#include "cliframe/prof/internal/cpu/cpu_sampler.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <map>
#include <unordered_map>

#include "cliframe/base/errno_text.hpp"
#include "cliframe/prof/internal/cpu/sample_buffer.hpp"
#include "cliframe/prof/internal/cpu/sampling_signal.hpp"
#include "cliframe/prof/internal/cpu/stack_unwinder.hpp"
#include "cliframe/prof/internal/cpu/thread_timers.hpp"
#include "cliframe/prof/internal/profiling_signals.hpp"
#include "cliframe/runtime/mutex.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::prof::internal::cpu {

namespace {

// Room for the samples of one scan at the busiest: 16 threads sampled at
// the kernel's 250 ticks a second give 40 every 10 ms. The rest is for a
// scan held up (the first unwinding of a module reads its files).
constexpr size_t kBufferSlots = 256;
constexpr auto kScanInterval = std::chrono::milliseconds(10);
// Distinct stacks kept for one profile; past it samples count as one.
constexpr size_t kMaxStacks = 100'000;

std::string unavailable(const std::string& reason) { return "cpu profiling unavailable: " + reason; }

}  // namespace

class CpuSampler {
 public:
  CpuSampler(int64_t periodNanos, std::unique_ptr<SampleBuffer> buffer, std::unique_ptr<StackUnwinder> unwinder)
      : periodNanos_(periodNanos), buffer_(std::move(buffer)), unwinder_(std::move(unwinder)) {}

  // Starts the thread and returns once it has armed its first timers.
  void start() {
    thread_ = runtime::StartThread("cpu sampler", [this] { run(); });
    runtime::UniqueLock lock(mu_);
    wake_.wait(lock, [this]() CLIFRAME_REQUIRES(mu_) { return armed_; });
  }

  bool stopped() const { return !thread_.joinable(); }

  Recording stop() {
    {
      runtime::LockGuard lock(mu_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return std::move(recording_);
  }

  void threadStarted() {
    {
      runtime::LockGuard lock(mu_);
      scanNow_ = true;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    ThreadTimers timers(periodNanos_, gettid());
    {
      ProfilingSignalsBlocked blocked;
      SetCaptureTarget(buffer_.get());
      timers.Refresh();
    }
    {
      runtime::LockGuard lock(mu_);
      armed_ = true;
    }
    wake_.notify_all();
    for (;;) {
      {
        runtime::UniqueLock lock(mu_);
        wake_.wait_for(lock, kScanInterval, [this]() CLIFRAME_REQUIRES(mu_) { return stopping_ || scanNow_; });
        if (stopping_) break;
        scanNow_ = false;
      }
      // The loader's lock and libdw's are taken from here on.
      ProfilingSignalsBlocked blocked;
      timers.Refresh();
      countUnsampled(timers);
      drain();
    }
    ProfilingSignalsBlocked blocked;
    timers.StopAll();
    // A handler still writing into the buffer when it cannot be waited for
    // (its thread stopped in a debugger) keeps it alive: it leaks then,
    // rather than be written after it is freed.
    bool quiet = SetCaptureTarget(nullptr);
    drain();
    if (!quiet) (void)buffer_.release();
    addUnsampled();
    finish(timers);
  }

  // The time threads ran before their timer, one stack per thread name
  // ending in a frame that says so: the profile's total stays the time the
  // threads ran, and no function is credited with time no sample saw.
  void countUnsampled(ThreadTimers& timers) {
    for (const ThreadTimers::Unsampled& u : timers.TakeUnsampled()) {
      unsampledNanos_[u.threadName] += u.nanos;
      unsampledTotal_ += u.nanos;
    }
  }

  void addUnsampled() {
    for (const auto& [name, nanos] : unsampledNanos_) {
      int64_t periods = (nanos + periodNanos_ / 2) / periodNanos_;
      if (periods > 0) recording_.stacks.push_back({{}, "before the thread's timer", {{"thread", name}}, periods});
    }
  }

  void drain() {
    unwinder_->RefreshModules();
    buffer_->Drain([this](const CapturedSample& sample) { count(sample); });
  }

  void count(const CapturedSample& sample) {
    unwinder_->Unwind(sample, &unwound_);
    std::string key;
    if (stackIndex_.size() < kMaxStacks) {
      key.assign(reinterpret_cast<const char*>(unwound_.frames.data()), unwound_.frames.size() * sizeof(uintptr_t));
      key += '\0';
      key += unwound_.stopped;
    } else {
      unwound_.frames.clear();
      unwound_.stopped = "distinct stacks past the profile's bound";
      key = unwound_.stopped;
    }
    key += '\0';
    key += sample.threadName;
    key += '\0';
    key.append(sample.labels, sample.labelBytes);
    auto [at, added] = stackIndex_.try_emplace(std::move(key), recording_.stacks.size());
    if (added) {
      RecordedStack stack{unwound_.frames, unwound_.stopped, {{"thread", sample.threadName}}, 0};
      // The labels' flat form: key, NUL, value, NUL, and so on.
      std::string_view flat(sample.labels, sample.labelBytes);
      while (!flat.empty()) {
        size_t keyEnd = flat.find('\0');
        if (keyEnd == std::string_view::npos) break;
        size_t valueEnd = flat.find('\0', keyEnd + 1);
        if (valueEnd == std::string_view::npos) break;
        stack.labels.emplace_back(flat.substr(0, keyEnd), flat.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        flat.remove_prefix(valueEnd + 1);
      }
      recording_.stacks.push_back(std::move(stack));
    }
    recording_.stacks[at->second].periods += sample.periods;
  }

  void finish(const ThreadTimers& timers) {
    std::vector<std::string>& notes = recording_.comments;
    if (!timers.FallbackReason().empty()) {
      notes.push_back("per-thread CPU timers unavailable (" + timers.FallbackReason() +
                      "): sampled by the process's CPU timer, which loses samples when many threads run");
    }
    if (timers.Refused() > 0) {
      notes.push_back(std::to_string(timers.Refused()) + " threads not sampled: no timer could be made (" +
                      timers.RefusedReason() + ")");
    }
    if (unsampledTotal_ >= periodNanos_) {
      notes.push_back(std::to_string(unsampledTotal_ / 1'000'000) +
                      " ms of CPU time of threads started during the profile ran before their timer was armed: "
                      "counted as \"[before the thread's timer]\"");
    }
    if (buffer_ && buffer_->Lost() > 0) {
      notes.push_back(std::to_string(buffer_->Lost()) + " samples lost: the sample buffer was full");
    }
  }

  const int64_t periodNanos_;
  std::unique_ptr<SampleBuffer> buffer_;
  std::unique_ptr<StackUnwinder> unwinder_;
  std::thread thread_;
  runtime::Mutex mu_;
  runtime::ConditionVariable wake_;
  bool armed_ CLIFRAME_GUARDED_BY(mu_) = false;  // the first timers are armed
  bool stopping_ CLIFRAME_GUARDED_BY(mu_) = false;
  bool scanNow_ CLIFRAME_GUARDED_BY(mu_) = false;
  // The sampler's thread's own.
  UnwoundStack unwound_;
  std::unordered_map<std::string, size_t> stackIndex_;
  Recording recording_;
  std::map<std::string, int64_t> unsampledNanos_;  // by thread name
  int64_t unsampledTotal_ = 0;
};

namespace {

// The running sampler, for NoteThreadStarted.
runtime::Mutex runningMu;
CpuSampler* running CLIFRAME_GUARDED_BY(runningMu) = nullptr;

}  // namespace

Result<SamplerHandle> StartSampler(int64_t periodNanos) {
  std::unique_ptr<StackUnwinder> unwinder;
  {
    ProfilingSignalsBlocked blocked;
    std::string error;
    unwinder = StackUnwinder::Open(&error);
    if (!unwinder) return NewError(unavailable(error + "; install libdw1"));
  }
  if (!InstallSamplingHandler()) return NewError(unavailable("cannot handle SIGPROF: " + ErrnoText(errno)));
  auto buffer = std::make_unique<SampleBuffer>(kBufferSlots);
  if (!buffer->Valid()) return NewError(unavailable("cannot map the sample buffer: " + ErrnoText(errno)));
  SamplerHandle sampler(new CpuSampler(periodNanos, std::move(buffer), std::move(unwinder)));
  try {
    sampler->start();
  } catch (const std::system_error& e) {
    return NewError(unavailable(std::string("cannot start the sampler's thread: ") + e.what()));
  }
  runtime::LockGuard lock(runningMu);
  running = sampler.get();
  return sampler;
}

Recording StopSampler(SamplerHandle sampler) {
  {
    runtime::LockGuard lock(runningMu);
    running = nullptr;
  }
  Recording recording = sampler->stop();
  return recording;
}

void SamplerDeleter::operator()(CpuSampler* sampler) const {
  {
    runtime::LockGuard lock(runningMu);
    if (running == sampler) running = nullptr;
  }
  if (!sampler->stopped()) (void)sampler->stop();
  delete sampler;
}

void NoteThreadStarted() {
  runtime::LockGuard lock(runningMu);
  if (running != nullptr) running->threadStarted();
}

}  // namespace cliframe::prof::internal::cpu
