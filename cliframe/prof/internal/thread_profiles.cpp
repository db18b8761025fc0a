// The "goroutine" and "threadcreate" profiles: stacks of count 1, one per
// thread, written at debug 0 as samples of the legacy CPU profile.
#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "cliframe/prof/internal/legacy_formats.hpp"
#include "cliframe/prof/internal/mappings.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/stack_text.hpp"
#include "cliframe/prof/internal/task_list.hpp"
#include "cliframe/prof/internal/thread_registry.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof::internal {

namespace {

// Any period will do: the samples are threads, not ticks.
constexpr int64_t kSamplePeriodMicros = 10000;

// A stack that is not known (the main thread's creation, a thread that did
// not answer) has no sample: google-pprof cannot read an empty one. The
// text forms list those threads.
void writeSamples(const Writer& out, const std::vector<std::vector<uintptr_t>>& stacks) {
  std::vector<StackSample> samples;
  for (const auto& stack : stacks) {
    if (!stack.empty()) samples.push_back({stack, 1, 0});
  }
  out(CpuProfileFormat(samples, kSamplePeriodMicros));
  WriteMappings(out);
}

// "<title> profile: total N", then each distinct stack with how many
// threads share it, the most shared first.
void writeGrouped(const Writer& out, std::string_view title, const std::vector<std::vector<uintptr_t>>& stacks,
                  bool firstIsExact, std::string_view emptyStackNote) {
  std::map<std::vector<uintptr_t>, int64_t> counts;
  for (const auto& stack : stacks) ++counts[stack];
  std::vector<std::pair<std::vector<uintptr_t>, int64_t>> groups(counts.begin(), counts.end());
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text = fmt::format("{} profile: total {}\n", title, stacks.size());
  for (const auto& [stack, count] : groups) {
    text += fmt::format("{}{}\n", count, AddressList(stack));
    text += stack.empty() ? fmt::format("#\t{}\n", emptyStackNote) : SymbolizedFrames(stack, firstIsExact);
    text += "\n";
  }
  text += SymbolizerNote();
  out(text);
}

constexpr std::string_view kNoAnswer = "no stack: the thread has the signal blocked or did not answer in time";

std::string stateName(char state) {
  switch (state) {
    case 'R': return "running";
    case 'S': return "sleeping";
    case 'D': return "disk sleep";
    case 'T': return "stopped";
    case 't': return "tracing stop";
    case 'Z': return "zombie";
    case 'X': return "dead";
    case 'I': return "idle";
    default: return "unknown";
  }
}

// One block per thread: "thread <tid> [<name>] <state>:" and its stack.
void writeThreadDump(const Writer& out, const std::vector<ThreadSample>& threads) {
  std::string text;
  for (const ThreadSample& t : threads) {
    text += fmt::format("thread {} [{}] {} ({}):\n", t.tid, t.name, stateName(t.state), t.state);
    text += t.answered ? SymbolizedFrames(t.stack, /*firstIsExact=*/true) : fmt::format("#\t{}\n", kNoAnswer);
    text += "\n";
  }
  text += SymbolizerNote();
  out(text);
}

std::vector<std::vector<uintptr_t>> stacksOf(const std::vector<ThreadSample>& threads) {
  std::vector<std::vector<uintptr_t>> stacks;
  for (const ThreadSample& t : threads) stacks.push_back(t.stack);
  return stacks;
}

// The main thread, which nothing of ours created, first and without a stack.
std::vector<std::vector<uintptr_t>> creationStacks() {
  std::vector<std::vector<uintptr_t>> stacks = {{}};
  for (auto& stack : ThreadCreationStacks()) stacks.push_back(std::move(stack));
  return stacks;
}

}  // namespace

int64_t ThreadCount() { return int64_t(ThreadIds().size()); }

void WriteGoroutine(const Writer& out, int debug) {
  std::vector<ThreadSample> threads = SnapshotThreads();
  if (debug == 0) {
    writeSamples(out, stacksOf(threads));
  } else if (debug >= 2) {
    writeThreadDump(out, threads);
  } else {
    writeGrouped(out, "goroutine", stacksOf(threads), /*firstIsExact=*/true, kNoAnswer);
  }
}

int64_t ThreadCreateCount() { return 1 + int64_t(ThreadCreationStacks().size()); }

void WriteThreadCreate(const Writer& out, int debug) {
  if (debug == 0) {
    writeSamples(out, creationStacks());
  } else {
    writeGrouped(out, "threadcreate", creationStacks(), /*firstIsExact=*/false, "the main thread");
  }
}

}  // namespace cliframe::prof::internal
