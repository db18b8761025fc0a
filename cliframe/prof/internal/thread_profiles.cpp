// The "goroutine" and "threadcreate" profiles: stacks with how many threads
// they stand for, written at debug 0 as samples of the legacy CPU profile.
#include <fmt/format.h>

#include <map>

#include "cliframe/base/stable_order.hpp"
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
void writeSamples(const Writer& out, const std::vector<StackSample>& groups) {
  std::vector<StackSample> samples;
  for (const StackSample& group : groups) {
    if (!group.stack.empty()) samples.push_back(group);
  }
  out(CpuProfileFormat(samples, kSamplePeriodMicros));
  WriteMappings(out);
}

// Each distinct stack once, with how many threads share it.
std::vector<StackSample> grouped(const std::vector<std::vector<uintptr_t>>& stacks) {
  std::map<std::vector<uintptr_t>, int64_t> counts;
  for (const auto& stack : stacks) ++counts[stack];
  std::vector<StackSample> groups;
  for (const auto& [stack, count] : counts) groups.push_back({stack, count, 0});
  return groups;
}

// "<title> profile: total N", then each group with its count, the most
// shared first.
void writeGrouped(const Writer& out, std::string_view title, int64_t total, std::vector<StackSample> groups,
                  bool firstIsExact, std::string_view emptyStackNote) {
  std::vector<size_t> order = StableOrder(groups, [](const auto& a, const auto& b) { return a.count > b.count; });
  std::string text = fmt::format("{} profile: total {}\n", title, total);
  for (size_t i : order) {
    const StackSample& group = groups[i];
    text += fmt::format("{}{}\n", group.count, AddressList(group.stack));
    text += group.stack.empty() ? fmt::format("#\t{}\n", emptyStackNote) : SymbolizedFrames(group.stack, firstIsExact);
    text += "\n";
  }
  text += SymbolizerNote();
  out(text);
}

constexpr std::string_view kNoAnswer = "no stack: the thread has the signal blocked or did not answer in time";

// One block per thread: "thread <tid> [<name>] <state>:" and its stack.
void writeThreadDump(const Writer& out, const std::vector<ThreadSample>& threads) {
  std::string text;
  for (const ThreadSample& t : threads) {
    text += fmt::format("thread {} [{}] {} ({}):\n", t.tid, t.name, StateName(t.state), t.state);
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

// One sample of count 1 per thread.
std::vector<StackSample> eachThread(const std::vector<ThreadSample>& threads) {
  std::vector<StackSample> samples;
  for (const ThreadSample& t : threads) samples.push_back({t.stack, 1, 0});
  return samples;
}

// The main thread, which nothing of ours created, without a stack, and the
// groups of threads started by StartThread.
std::vector<StackSample> creationGroups() {
  std::vector<StackSample> groups = {{{}, 1, 0}};
  for (CreationGroup& group : ThreadCreationGroups()) groups.push_back({std::move(group.stack), group.count, 0});
  return groups;
}

}  // namespace

int64_t ThreadCount() { return int64_t(ThreadIds().size()); }

void WriteGoroutine(const Writer& out, int debug) {
  std::vector<ThreadSample> threads = SnapshotThreads();
  if (debug == 0) {
    writeSamples(out, eachThread(threads));
  } else if (debug >= 2) {
    writeThreadDump(out, threads);
  } else {
    writeGrouped(out, "goroutine", int64_t(threads.size()), grouped(stacksOf(threads)), /*firstIsExact=*/true,
                 kNoAnswer);
  }
}

int64_t ThreadCreateCount() { return 1 + ThreadsCreated(); }

void WriteThreadCreate(const Writer& out, int debug) {
  std::vector<StackSample> groups = creationGroups();
  if (debug == 0) {
    writeSamples(out, groups);
  } else {
    int64_t total = 0;
    for (const StackSample& group : groups) total += group.count;
    writeGrouped(out, "threadcreate", total, std::move(groups), /*firstIsExact=*/false, "the main thread");
  }
}

}  // namespace cliframe::prof::internal
