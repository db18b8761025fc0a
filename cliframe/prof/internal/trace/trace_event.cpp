/*
 * Builds the trace's JSON by appending text straight to the caller's string. TraceHead opens the
 * array and writes the one event that has no separator before it; later events bring their own, so
 * the tail can follow any whole event. Names, categories and arguments go through
 * AppendJsonString, while phases and the keys of times are copied as they are and must need no
 * escaping.
 */
#include "cliframe/prof/internal/trace/trace_event.hpp"

#include <unistd.h>

#include <string>

#include "cliframe/base/json_string.hpp"

namespace cliframe::prof::internal {

namespace {

// Zero: not asked yet (no thread has id 0).
thread_local pid_t cachedThreadId = 0;

// The kernel's pids stay below 2^22 (PID_MAX_LIMIT).
constexpr pid_t kAbovePids = pid_t(1) << 22;

// The members "pid" and "tid".
void appendIds(std::string* out, pid_t pid, pid_t tid) {
  out->append(",\"pid\":").append(std::to_string(pid)).append(",\"tid\":").append(std::to_string(tid));
}

void appendMetadata(std::string* out, std::string_view what, pid_t pid, pid_t tid, std::string_view name) {
  out->append("{\"name\":\"").append(what).append("\",\"ph\":\"M\"");
  appendIds(out, pid, tid);
  out->append(",\"args\":{\"name\":");
  AppendJsonString(out, name, JsonEscaping::kMinimal);
  out->append("}}");
}

}  // namespace

std::string TraceHead(std::string_view processName) {
  std::string head = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[\n";
  appendMetadata(&head, "process_name", getpid(), getpid(), processName);
  head.append(",\n");
  appendMetadata(&head, "process_name", SamplesProcessId(), SamplesProcessId(), std::string(processName) + " samples");
  return head;
}

// Process 1234 gets 4194304 + 1234 = 4195538. Adding the pid, not using one fixed number, also
// keeps the samples of two processes apart.
pid_t SamplesProcessId() noexcept { return getpid() + kAbovePids; }

pid_t ThisThreadId() noexcept {
  // gettid is a system call, so each thread makes it once and later events read the cached value.
  if (cachedThreadId == 0) cachedThreadId = gettid();
  return cachedThreadId;
}

void AppendThreadName(std::string* out, pid_t tid, std::string_view name) {
  out->append(",\n");
  appendMetadata(out, "thread_name", getpid(), tid, name);
}

void AppendSamplesTrackName(std::string* out, pid_t tid, std::string_view name) {
  out->append(",\n");
  appendMetadata(out, "thread_name", SamplesProcessId(), tid, name);
}

void AppendSampleSlice(std::string* out, std::string_view name, std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end, pid_t tid) {
  out->append(",\n{\"name\":");
  AppendJsonString(out, name, JsonEscaping::kMinimal);
  out->append(",\"cat\":\"sample\",\"ph\":\"X\"");
  AppendMicroseconds(out, "ts", start.time_since_epoch());
  // A complete event (phase X) carries its length, not its end time.
  AppendMicroseconds(out, "dur", end - start);
  appendIds(out, SamplesProcessId(), tid);
  out->push_back('}');
}

void AppendEventHead(std::string* out, std::string_view phase, std::string_view category, std::string_view name,
                     std::chrono::steady_clock::time_point time, pid_t tid) {
  out->append(",\n{\"name\":");
  AppendJsonString(out, name, JsonEscaping::kMinimal);
  out->append(",\"cat\":");
  AppendJsonString(out, category, JsonEscaping::kMinimal);
  out->append(",\"ph\":\"").append(phase).append("\"");
  AppendMicroseconds(out, "ts", time.time_since_epoch());
  appendIds(out, getpid(), tid);
}

void AppendMicroseconds(std::string* out, std::string_view key, std::chrono::nanoseconds time) {
  int64_t ns = time.count();
  // The sign is written apart because whole microseconds can lose it: -500 / 1000 is 0, yet -500
  // ns must read -0.500.
  const char* sign = ns < 0 ? "-" : "";
  // Negating as unsigned also works for the smallest int64_t, whose magnitude int64_t cannot hold.
  uint64_t magnitude = ns < 0 ? uint64_t(0) - uint64_t(ns) : uint64_t(ns);
  std::string fraction = std::to_string(magnitude % 1000);
  out->append(",\"").append(key).append("\":").append(sign).append(std::to_string(magnitude / 1000));
  // The remainder has one to three digits and is padded to three: 1234005 ns leaves 5, which gives
  // 1234.005 and not 1234.5.
  out->append(".").append(3 - fraction.size(), '0').append(fraction);
}

void AppendArgs(std::string* out, std::initializer_list<TraceArg> args) {
  if (args.size() == 0) return;
  out->append(",\"args\":{");
  bool first = true;
  for (const TraceArg& arg : args) {
    if (!first) out->push_back(',');
    first = false;
    AppendJsonString(out, arg.key, JsonEscaping::kMinimal);
    out->push_back(':');
    AppendJsonString(out, arg.value, JsonEscaping::kMinimal);
  }
  out->push_back('}');
}

}  // namespace cliframe::prof::internal
