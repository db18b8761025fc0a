#include "cliframe/prof/trace.hpp"

#include <errno.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

#include "cliframe/prof/internal/threads/thread_sampler.hpp"
#include "cliframe/prof/internal/trace/trace_buffer.hpp"
#include "cliframe/prof/internal/trace/trace_event.hpp"
#include "cliframe/runtime/mutex.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof {

namespace internal {
std::atomic<uint64_t> samplesTaken{0};
}  // namespace internal

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSampleInterval = std::chrono::milliseconds(10);

// The most a trace keeps in memory. Past it, what is recorded is left out
// (whole events, so the document stays whole); a trace of a few dozen
// threads for a minute stays well below.
constexpr size_t kMaxDocument = size_t(64) << 20;

// The running trace. Created on first use and never destroyed, so a thread
// recording while the process exits never meets a destroyed trace.
struct Session {
  runtime::Mutex control;
  bool running CLIFRAME_GUARDED_BY(control) = false;  // from StartTrace until StopTrace has ended the recording
  Writer out CLIFRAME_GUARDED_BY(control);
  std::thread sampler CLIFRAME_GUARDED_BY(control);
  std::string document;  // written by the sampler; read by StopTrace once it has joined it

  runtime::Mutex stopMutex;
  // The sampler's pause between two samples is no wait of the program's,
  // so it is not recorded in the block profile as a ConditionVariable's is.
  std::condition_variable_any stopRequested;
  bool stopping CLIFRAME_GUARDED_BY(stopMutex) = false;
};

Session& session() {
  static auto* s = new Session;
  return *s;
}

// Appends events to the document unless that would take it past its bound.
void keep(std::string* document, std::string_view events) {
  if (document->size() + events.size() <= kMaxDocument) document->append(events);
}

// The sampler thread: starts the document with its head, then samples every
// thread and adds what was recorded, every kSampleInterval until stopped,
// and at the end the slices of the samples that are still open.
void sample(Session& s) {
  s.document = internal::TraceHead(program_invocation_short_name);
  internal::ThreadSampler sampler;
  auto next = Clock::now();
  for (;;) {
    std::string samples;
    sampler.Sample(&samples);
    internal::TheTraceBuffer().Append(samples);
    keep(&s.document, internal::TheTraceBuffer().Take());
    internal::samplesTaken.fetch_add(1, std::memory_order_relaxed);
    // A snapshot that took longer than the interval (a thread that did not
    // answer) delays the next one instead of bunching them up.
    next = std::max(next + kSampleInterval, Clock::now());
    runtime::UniqueLock lock(s.stopMutex);
    if (s.stopRequested.wait_until(lock, next, [&]() CLIFRAME_REQUIRES(s.stopMutex) { return s.stopping; })) break;
  }
  std::string open;
  sampler.Finish(&open);
  keep(&s.document, open);
}

// Names the calling thread in out the first time it records an event in
// this trace, so that a thread which ends before any sample still has its
// name.
void nameThisThread(std::string* out) {
  thread_local uint64_t namedIn = 0;
  uint64_t generation = internal::TheTraceBuffer().Generation();
  if (namedIn == generation) return;
  namedIn = generation;
  char name[16] = "";
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return;
  internal::AppendThreadName(out, internal::ThisThreadId(), name);
}

void recordInstant(std::string_view category, std::string_view name, std::initializer_list<TraceArg> args) {
  std::string event;
  nameThisThread(&event);
  internal::AppendEventHead(&event, "i", category, name, Clock::now(), internal::ThisThreadId());
  event += ",\"s\":\"t\"";
  internal::AppendArgs(&event, args);
  event += '}';
  internal::TheTraceBuffer().Append(event);
}

void recordComplete(std::string_view category, std::string_view name, Clock::time_point start, Clock::time_point end,
                   std::initializer_list<TraceArg> args) {
  std::string event;
  nameThisThread(&event);
  internal::AppendEventHead(&event, "X", category, name, start, internal::ThisThreadId());
  internal::AppendMicroseconds(&event, "dur", end > start ? end - start : Clock::duration::zero());
  internal::AppendArgs(&event, args);
  event += '}';
  internal::TheTraceBuffer().Append(event);
}

// The sink of the framework's events while a trace runs.
constexpr runtime::TraceSink kSink{&recordInstant, &recordComplete};

}  // namespace

Error StartTrace(Writer out) {
  Session& s = session();
  runtime::LockGuard control(s.control);
  if (s.running) return NewError("tracing is already enabled");
  s.out = std::move(out);
  {
    runtime::LockGuard lock(s.stopMutex);
    s.stopping = false;
  }
  internal::samplesTaken.store(0, std::memory_order_relaxed);
  internal::TheTraceBuffer().Open();
  runtime::RegisterTraceSink(&kSink);
  runtime::SetTracing(true);
  try {
    s.sampler = runtime::StartThread("prof-trace", [&s] { sample(s); });
  } catch (const std::system_error& e) {
    runtime::SetTracing(false);
    (void)internal::TheTraceBuffer().Close();  // nothing was written, nothing is kept
    s.out = nullptr;
    return NewError(e.what());
  }
  s.running = true;
  return Error();
}

void StopTrace() {
  Session& s = session();
  std::thread sampler;
  {
    runtime::LockGuard control(s.control);
    if (!s.running || !s.sampler.joinable()) return;  // none runs, or another call stops it
    runtime::SetTracing(false);
    {
      runtime::LockGuard lock(s.stopMutex);
      s.stopping = true;
    }
    s.stopRequested.notify_one();
    sampler = std::move(s.sampler);
  }
  // Outside the control lock, so that a start meanwhile is refused at once.
  // running stays set until the document is taken, so nobody else touches
  // it or out before then.
  sampler.join();
  std::string document = std::move(s.document);
  keep(&document, internal::TheTraceBuffer().Close());
  document += internal::kTraceTail;
  Writer out;
  {
    runtime::LockGuard control(s.control);
    out = std::move(s.out);
    s.out = nullptr;
    s.document.clear();
    s.running = false;
  }
  // The trace has ended: the stream may now take as long as its reader
  // likes (a client that stopped reading) while another trace runs.
  out(document);
}

}  // namespace cliframe::prof
