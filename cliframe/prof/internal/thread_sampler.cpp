#include "cliframe/prof/internal/thread_sampler.hpp"

#include <chrono>
#include <cstdio>

#include "cliframe/prof/internal/json_string.hpp"
#include "cliframe/prof/internal/task_list.hpp"
#include "cliframe/prof/internal/trace_event.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::prof::internal {

void ThreadSampler::Sample(std::string* out) {
  auto now = std::chrono::steady_clock::now();
  for (const ThreadSample& thread : SnapshotThreads()) {
    auto [known, added] = threadNames_.try_emplace(thread.tid, thread.name);
    if (added || known->second != thread.name) {
      known->second = thread.name;
      AppendThreadName(out, thread.tid, thread.name);
    }
    AppendEventHead(out, "i", "sample", StateName(thread.state), now, thread.tid);
    out->append(",\"s\":\"t\",\"args\":{\"state\":");
    AppendJsonString(out, std::string_view(&thread.state, 1));
    if (thread.answered) {
      out->append(",\"stack\":[");
      for (size_t i = 0; i < thread.stack.size(); ++i) {
        if (i != 0) out->push_back(',');
        AppendJsonString(out, frameName(thread.stack[i]));
      }
      out->push_back(']');
    }
    out->append("}}");
  }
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
