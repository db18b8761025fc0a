// Do not depend on directly: the JSON of the trace's events.
//
// Each Append function writes one event of the "traceEvents" array with the
// separator before it (",\n"), so a document is its head, any number of
// events and its tail.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "cliframe/prof/trace.hpp"

namespace cliframe::prof::internal {

// The start of the document up to and including its first events: the
// process's name, and the name of the process the samples tracks belong to.
std::string TraceHead(std::string_view processName);

// The process of the samples tracks: each thread has one there, apart from
// its own track, since the slices of its samples start and end at samples
// while its own events (an HTTP request) start and end anywhere, and a
// viewer wants the slices of one track to nest. Above the kernel's largest
// process id, so no real process bears it.
pid_t SamplesProcessId() noexcept;

// The end of the document.
inline constexpr std::string_view kTraceTail = "\n]}\n";

// The calling thread's kernel id, cached per thread.
pid_t ThisThreadId() noexcept;

// The metadata event that names thread tid.
void AppendThreadName(std::string* out, pid_t tid, std::string_view name);

// The metadata event that names the samples track of thread tid.
void AppendSamplesTrackName(std::string* out, pid_t tid, std::string_view name);

// A complete event of category "sample" on the samples track of thread
// tid, from start to end.
void AppendSampleSlice(std::string* out, std::string_view name, std::chrono::steady_clock::time_point start,
                       std::chrono::steady_clock::time_point end, pid_t tid);

// An event up to its last member, open for more: {"name":..,"cat":..,
// "ph":..,"ts":..,"pid":..,"tid":..  Close it with "}".
void AppendEventHead(std::string* out, std::string_view phase, std::string_view category, std::string_view name,
                     std::chrono::steady_clock::time_point time, pid_t tid);

// A member "key": microseconds, with the nanoseconds as three decimals.
void AppendMicroseconds(std::string* out, std::string_view key, std::chrono::nanoseconds time);

// The member "args" holding args as strings; an empty list writes nothing.
void AppendArgs(std::string* out, std::initializer_list<TraceArg> args);

}  // namespace cliframe::prof::internal
