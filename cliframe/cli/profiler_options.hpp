// ProfilerOptions: the option group that profiles the running process from
// the command line (or PROFILER_HTTP, PROFILER_BLOCK_RATE,
// PROFILER_MUTEX_FRACTION, PROFILER_ENDPOINT and PROFILER_CPU): the block
// and mutex profiling rates, an HTTP server of the profiling endpoints, and
// a CPU profile of the whole run written to a file.
#pragma once

#include <cstdint>
#include <string>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/cli/contracts.hpp"

namespace cliframe::cli {

struct ProfilerOptions {
  bool ProfilerHTTP = false;
  int64_t ProfilerBlockRate = 0;
  int64_t ProfilerMutexFraction = 0;
  std::string ProfilerEndpoint;
  std::string ProfilerCPU;

  // Applies the options, in this order: sets the block profiling rate
  // (always) and the mutex profile fraction (when not negative); with
  // ProfilerHTTP, registers the profiling endpoints on app's DebugServeMux,
  // listens on ProfilerEndpoint and serves them on a thread of its own for
  // the rest of the process; with a ProfilerCPU file, creates it and
  // records a CPU profile of the whole run into it, stopped by a function
  // deferred on app. Returns the first failure unchanged (the listen error,
  // the file-creation error, "cpu profiling already in use"); what
  // succeeded before it stays in effect. Changes none of the fields.
  Error Init(App& app);

  static Declaration declaration() {
    return Declare<ProfilerOptions>(
        Field("ProfilerHTTP", &ProfilerOptions::ProfilerHTTP,
              R"(long:"profiler-http" env:"PROFILER_HTTP" description:"start HTTP profiler endpoint")"),
        Field("ProfilerBlockRate", &ProfilerOptions::ProfilerBlockRate,
              R"(long:"profiler-block-rate" env:"PROFILER_BLOCK_RATE" default:"0" )"
              R"(description:"SetBlockProfileRate parameter")"),
        Field("ProfilerMutexFraction", &ProfilerOptions::ProfilerMutexFraction,
              R"(long:"profiler-mutex-rate" env:"PROFILER_MUTEX_FRACTION" default:"0" )"
              R"(description:"SetMutexProfileFraction parameter")"),
        Field("ProfilerEndpoint", &ProfilerOptions::ProfilerEndpoint,
              R"(long:"profiler-endpoint" env:"PROFILER_ENDPOINT" )"
              R"(description:"address to bind HTTP pprof endpoint to" default:"0.0.0.0:6061")"),
        Field("ProfilerCPU", &ProfilerOptions::ProfilerCPU,
              R"(long:"profiler-cpu" env:"PROFILER_CPU" description:"file where to write the whole execution CPU profile" default:"")"));
  }
};

}  // namespace cliframe::cli
