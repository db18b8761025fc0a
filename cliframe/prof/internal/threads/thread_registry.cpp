#include "cliframe/prof/internal/threads/thread_registry.hpp"

#include <map>

#include "cliframe/prof/internal/cpu/cpu_sampler.hpp"
#include "cliframe/prof/internal/threads/stack.hpp"
#include "cliframe/runtime/hooks.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof::internal {

namespace {

struct Registry {
  runtime::Mutex mu;
  std::map<std::vector<uintptr_t>, int64_t> counts CLIFRAME_GUARDED_BY(mu);
  int64_t total CLIFRAME_GUARDED_BY(mu) = 0;
};

// Created on the first thread start and never destroyed, so a thread that
// starts while the process exits never meets a destroyed registry.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

void RecordThreadCreation(std::vector<uintptr_t> stack) {
  Registry& r = registry();
  runtime::LockGuard lock(r.mu);
  ++r.counts[std::move(stack)];
  ++r.total;
}

int64_t ThreadsCreated() {
  Registry& r = registry();
  runtime::LockGuard lock(r.mu);
  return r.total;
}

std::vector<CreationGroup> ThreadCreationGroups() {
  Registry& r = registry();
  runtime::LockGuard lock(r.mu);
  std::vector<CreationGroup> groups;
  groups.reserve(r.counts.size());
  for (const auto& [stack, count] : r.counts) groups.push_back({stack, count});
  return groups;
}

}  // namespace cliframe::prof::internal

// The thread-start observer, which the runtime's StartThread finds through
// the linker: counts the stack that called StartThread, from StartThread's
// frame out (this function's own is left out), and has a running CPU
// profile give the new thread its timer now.
void cliframe::runtime::LinkedThreadStartObserver() {
  prof::internal::RecordThreadCreation(prof::internal::CurrentStack(1));
  prof::internal::cpu::NoteThreadStarted();
}
