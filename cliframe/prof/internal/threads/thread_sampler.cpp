#include "cliframe/prof/internal/threads/thread_sampler.hpp"

#include <cstdio>

#include "cliframe/prof/internal/threads/task_list.hpp"
#include "cliframe/prof/internal/trace/trace_event.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof::internal {

void ThreadSampler::Sample(std::string* out) {
  auto now = Clock::now();
  std::unordered_map<pid_t, std::vector<OpenSlice>> seen;
  for (const ThreadSample& thread : SnapshotThreads()) {
    auto [known, added] = threadNames_.try_emplace(thread.tid, thread.name);
    if (added || known->second != thread.name) {
      known->second = thread.name;
      AppendThreadName(out, thread.tid, thread.name);
      AppendSamplesTrackName(out, thread.tid, thread.name);
    }
    // What the thread shows now, the outermost first.
    std::vector<std::string> shown = {std::string(StateName(thread.state))};
    for (auto frame = thread.stack.rbegin(); frame != thread.stack.rend(); ++frame) shown.push_back(frameName(*frame));
    std::vector<OpenSlice>& open = open_[thread.tid];
    size_t same = 0;
    while (same < open.size() && same < shown.size() && open[same].name == shown[same]) ++same;
    endSlices(out, thread.tid, same, now);
    for (size_t i = same; i < shown.size(); ++i) open.push_back({std::move(shown[i]), now});
    seen[thread.tid] = std::move(open);
  }
  for (auto& [tid, open] : open_) {
    if (seen.count(tid) == 0) endSlices(out, tid, 0, now);  // the thread has ended
  }
  open_ = std::move(seen);
}

void ThreadSampler::Finish(std::string* out) {
  auto now = Clock::now();
  for (auto& [tid, open] : open_) endSlices(out, tid, 0, now);
  open_.clear();
}

void ThreadSampler::endSlices(std::string* out, pid_t tid, size_t depth, Clock::time_point end) {
  std::vector<OpenSlice>& open = open_[tid];
  // Each level in is a nanosecond shorter at both ends, so that no two
  // slices of a track begin or end at the same time: viewers order equal
  // times as they please, and may then take a slice for its own parent's.
  // A slice lasts a sample interval at the least, far more than its depth.
  for (size_t i = depth; i < open.size(); ++i) {
    auto inset = std::chrono::nanoseconds(i);
    AppendSampleSlice(out, open[i].name, open[i].start + inset, end - inset, tid);
  }
  open.resize(std::min(depth, open.size()));
}

const std::string& ThreadSampler::frameName(uintptr_t address) {
  auto [known, added] = frameNames_.try_emplace(address);
  if (!added) return known->second;
  // A return address may lie past the end of the function that made the
  // call (a call that never returns is often the function's last
  // instruction), so the byte before it is looked up.
  if (std::optional<Function> function = FunctionForAddress(address - 1)) {
    known->second = std::move(function->name);
  } else {
    char hex[2 + 16 + 1];
    std::snprintf(hex, sizeof hex, "0x%jx", uintmax_t(address));
    known->second = hex;
  }
  return known->second;
}

}  // namespace cliframe::prof::internal
