#include "cliframe/prof/contention.hpp"

#include <algorithm>
#include <map>
#include <new>

#include "cliframe/prof/internal/contention/contention_table.hpp"
#include "cliframe/prof/internal/plain_mutex.hpp"
#include "cliframe/prof/internal/contention/sampling.hpp"
#include "cliframe/prof/internal/threads/stack.hpp"

namespace cliframe::prof {

namespace {

struct Totals {
  int64_t count = 0;
  int64_t delayNanos = 0;
};

// Sampled events by stack. A plain lock guards it: the instrumented locks
// record into it, so it must not be one of them.
class ContentionTable {
 public:
  void Add(const std::vector<uintptr_t>& stack, std::chrono::nanoseconds delay) {
    runtime::LockGuard lock(mutex_);
    Totals& totals = entries_[stack];
    totals.count += 1;
    totals.delayNanos += delay.count();
  }

  std::vector<ContentionRecord> Snapshot() const {
    runtime::LockGuard lock(mutex_);
    std::vector<ContentionRecord> records;
    records.reserve(entries_.size());
    for (const auto& [stack, totals] : entries_) records.push_back({stack, totals.count, totals.delayNanos});
    return records;
  }

 private:
  mutable internal::PlainMutex mutex_;
  std::map<std::vector<uintptr_t>, Totals> entries_ CLIFRAME_GUARDED_BY(mutex_);
};

// Created on first use and never destroyed, so that a lock waiting while
// the process exits never records into a destroyed table.
ContentionTable& blockTable() {
  static auto* table = new ContentionTable;
  return *table;
}

ContentionTable& mutexTable() {
  static auto* table = new ContentionTable;
  return *table;
}

// The calling thread's stack from caller's frame outwards. When unwinding
// does not pass caller (a frame without unwind information), the whole
// stack is kept rather than none.
std::vector<uintptr_t> stackFrom(void* caller) {
  std::vector<uintptr_t> stack = internal::CurrentStack(0);
  auto top = std::find(stack.begin(), stack.end(), reinterpret_cast<uintptr_t>(caller));
  if (top != stack.end()) stack.erase(stack.begin(), top);
  return stack;
}

}  // namespace

namespace internal {

// The lock is held when this runs: an exception now would leave it held
// with nobody to release it, so a record that finds no memory is dropped.
void RecordLockWait(std::chrono::nanoseconds delay, void* caller) noexcept {
  bool block = SampleBlockEvent(delay);
  bool mutex = SampleMutexEvent();
  if (!block && !mutex) return;
  try {
    std::vector<uintptr_t> stack = stackFrom(caller);
    if (block) blockTable().Add(stack, delay);
    if (mutex) mutexTable().Add(stack, delay);
  } catch (const std::bad_alloc&) {
  }
}

void RecordBlockingWait(std::chrono::nanoseconds delay, void* caller) noexcept {
  if (!SampleBlockEvent(delay)) return;
  try {
    blockTable().Add(stackFrom(caller), delay);
  } catch (const std::bad_alloc&) {
  }
}

void RecordContention(const runtime::ContentionEvent& event) noexcept {
  if (event.kind == runtime::WaitKind::kLock) RecordLockWait(event.waited, event.caller);
  else RecordBlockingWait(event.waited, event.caller);
}

}  // namespace internal

std::vector<ContentionRecord> BlockRecords() { return blockTable().Snapshot(); }

std::vector<ContentionRecord> MutexRecords() { return mutexTable().Snapshot(); }

}  // namespace cliframe::prof
