#include "cliframe/cli/internal/signal_subscription.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::cli::internal {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Every subscription ever made, newest first. Published with release so
// that the handler, walking it with acquire, sees whole entries; entries
// are never unlinked or freed, so the walk needs no lock.
constinit std::atomic<SignalSubscription*> allSubscriptions{nullptr};

// Guards reservation, the count of delivering subscriptions and the saved
// dispositions; never taken by the handler.
constinit runtime::Mutex registryMutex;
int delivering CLIFRAME_GUARDED_BY(registryMutex) = 0;
struct sigaction savedActions[2] CLIFRAME_GUARDED_BY(registryMutex);

}  // namespace

void SignalSubscription::deliver(int signal) {
  int savedErrno = errno;
  unsigned char number = static_cast<unsigned char>(signal);
  for (SignalSubscription* s = allSubscriptions.load(std::memory_order_acquire); s != nullptr; s = s->next_) {
    // A full pipe already holds a signal the reader has not taken; this
    // one can go.
    if (s->delivering_.load(std::memory_order_acquire)) (void)!write(s->writeFd_, &number, 1);
  }
  errno = savedErrno;
}

SignalSubscription* SignalSubscription::Reserve() {
  runtime::LockGuard lock(registryMutex);
  for (SignalSubscription* s = allSubscriptions.load(std::memory_order_acquire); s != nullptr; s = s->next_) {
    if (s->reserved_) continue;
    s->reserved_ = true;
    // Signals that reached it while it was last stopping are stale.
    unsigned char stale[64];
    while (read(s->readFd_, stale, sizeof stale) > 0) {
    }
    return s;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "signal pipe");
  }
  auto* s = new SignalSubscription();
  s->readFd_ = fds[0];
  s->writeFd_ = fds[1];
  s->reserved_ = true;
  s->next_ = allSubscriptions.load(std::memory_order_relaxed);
  allSubscriptions.store(s, std::memory_order_release);
  return s;
}

void SignalSubscription::Notify() {
  runtime::LockGuard lock(registryMutex);
  delivering_.store(true, std::memory_order_release);
  if (delivering++ > 0) return;
  struct sigaction action {};
  action.sa_handler = &SignalSubscription::deliver;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &savedActions[i]);
}

int SignalSubscription::Wait() {
  for (;;) {
    unsigned char number = 0;
    ssize_t got = read(readFd_, &number, 1);
    if (got == 1) return number;
    pollfd readable{readFd_, POLLIN, 0};
    // EINTR (a signal landed on this thread) and EAGAIN alike: wait again.
    (void)poll(&readable, 1, -1);
  }
}

void SignalSubscription::Stop() {
  runtime::LockGuard lock(registryMutex);
  if (!reserved_) return;
  reserved_ = false;
  if (!delivering_.exchange(false, std::memory_order_acq_rel)) return;
  if (--delivering > 0) return;
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &savedActions[i], nullptr);
}

}  // namespace cliframe::cli::internal
