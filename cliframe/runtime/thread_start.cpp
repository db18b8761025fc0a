#include "cliframe/runtime/thread_start.hpp"

#include <pthread.h>

#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/labels.hpp"
#include "cliframe/runtime/internal/thread_start_hook.hpp"

namespace cliframe::runtime {

// Weak here alone: the profiler's definition, when the program links it,
// stays an ordinary one.
[[gnu::weak]] void LinkedThreadStartObserver();

namespace {

// The kernel keeps 15 bytes of a thread's name and refuses longer ones.
constexpr size_t kMaxThreadName = 15;

}  // namespace

std::thread StartThread(std::string name, std::function<void()> body) {
  if (name.size() > kMaxThreadName) name.resize(kMaxThreadName);
  std::thread thread([name = std::move(name), body = std::move(body), labels = CurrentLabels()] {
    // A name the kernel refuses leaves the inherited one; the thread runs
    // all the same.
    (void)pthread_setname_np(pthread_self(), name.c_str());
    // The starter's labels, for the thread's whole life.
    Labels inherited(labels);
    // What escapes the body is reported and ends this thread only.
    (void)RunGuarded(name, body);
  });
  // Told once the thread exists, so a failed start counts nothing.
  if (&LinkedThreadStartObserver != nullptr) LinkedThreadStartObserver();
  ThreadStartObserver observer = internal::threadStartObserver.load(std::memory_order_acquire);
  if (observer != nullptr) observer();
  return thread;
}

}  // namespace cliframe::runtime
