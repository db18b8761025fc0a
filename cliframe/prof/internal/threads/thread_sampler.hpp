// Do not depend on directly: the trace's samples of every thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace cliframe::prof::internal {

// Turns snapshots of the process's threads into the slices that viewers
// draw (speedscope, Perfetto, Chrome's performance panel): on each thread's
// samples track (trace_event.hpp), its scheduling state as the outermost
// slice and, nested in it, the functions of its stack from the outermost
// in, each slice from the sample that first showed it to the first that
// did not. Remembers, for one trace, the names it has written, the frames
// it has named and the slices still open. Used by one thread at a time.
class ThreadSampler {
 public:
  // Takes a snapshot of every thread (SnapshotThreads) and appends, for
  // each, its name when it is new or has changed (on its own track and on
  // its samples track), and the slices that ended with this snapshot: those
  // of a thread gone, or of a state or frames it has left.
  void Sample(std::string* out);

  // Appends the slices still open, ended now: the end of the trace.
  void Finish(std::string* out);

 private:
  using Clock = std::chrono::steady_clock;

  // A slice not ended yet: a state or a function.
  struct OpenSlice {
    std::string name;
    Clock::time_point start;
  };

  // Ends the slices of tid from depth on, at end.
  void endSlices(std::string* out, pid_t tid, size_t depth, Clock::time_point end);

  // The name of the function holding a return address, or the address in
  // hexadecimal when no function holds it.
  const std::string& frameName(uintptr_t address);

  std::unordered_map<pid_t, std::string> threadNames_;
  std::unordered_map<uintptr_t, std::string> frameNames_;
  std::unordered_map<pid_t, std::vector<OpenSlice>> open_;  // by thread, the outermost first
};

}  // namespace cliframe::prof::internal
