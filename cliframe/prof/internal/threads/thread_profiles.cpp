// The "goroutine" and "threadcreate" profiles: stacks with how many threads
// they stand for.
#include <fmt/format.h>

#include <map>

#include "cliframe/base/stable_order.hpp"
#include "cliframe/prof/internal/encode/legacy_formats.hpp"
#include "cliframe/prof/internal/encode/profile_builder.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/threads/stack_text.hpp"
#include "cliframe/prof/internal/threads/task_list.hpp"
#include "cliframe/prof/internal/threads/thread_registry.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof::internal {

namespace {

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

// One sample per thread, marked with its name and state; a thread that did
// not answer is one location that says so, so viewers count it too.
std::string goroutineProfile(const std::vector<ThreadSample>& threads) {
  ProfileBuilder profile({{"goroutine", "count"}}, {"goroutine", "count"}, 1);
  for (const ThreadSample& t : threads) {
    std::vector<SampleLabel> labels = {{"name", t.name}, {"state", StateName(t.state)}};
    if (t.answered) profile.AddSample(t.stack, /*firstIsExact=*/true, {1}, labels);
    else profile.AddUnwalkedSample(kNoAnswer, {1}, labels);
  }
  return profile.Finish();
}

// One sample per creating stack, counting the threads it started; the
// main thread's has no stack.
std::string threadCreateProfile(const std::vector<StackSample>& groups) {
  ProfileBuilder profile({{"threadcreate", "count"}}, {"threadcreate", "count"}, 1);
  for (const StackSample& group : groups) profile.AddSample(group.stack, /*firstIsExact=*/false, {group.count});
  return profile.Finish();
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
    out(goroutineProfile(threads));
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
    out(threadCreateProfile(groups));
  } else {
    int64_t total = 0;
    for (const StackSample& group : groups) total += group.count;
    writeGrouped(out, "threadcreate", total, std::move(groups), /*firstIsExact=*/false, "the main thread");
  }
}

}  // namespace cliframe::prof::internal
