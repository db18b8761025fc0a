#include "cliframe/prof/internal/thread_registry.hpp"

#include <mutex>

namespace cliframe::prof::internal {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::vector<uintptr_t>> stacks;  // guarded by mu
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
  std::lock_guard lock(r.mu);
  r.stacks.push_back(std::move(stack));
}

std::vector<std::vector<uintptr_t>> ThreadCreationStacks() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.stacks;
}

}  // namespace cliframe::prof::internal
