#include "cliframe/http/internal/shedder.hpp"

#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <exception>

#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::http::internal {
namespace {

// Closes the descriptors first..last of this thread's table.
void closeRange(unsigned first, unsigned last) {
  if (first > last) return;
  if (::syscall(SYS_close_range, first, last, 0) == 0) return;
  for (unsigned fd = first; fd <= last && fd < (1u << 20); ++fd) (void)::syscall(SYS_close, fd);  // kernels before 5.9
}

}  // namespace

Shedder::~Shedder() {
  std::thread thread;
  {
    runtime::LockGuard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  // Wakes an accept that waits on the thread's copy of the socket.
  (void)::shutdown(listener_, SHUT_RD);
  if (thread.joinable()) thread.join();
}

bool Shedder::Shed(TurnAway turnAway) noexcept {
  if (turnAway_.load(std::memory_order_relaxed) == turnAway) return true;
  runtime::LockGuard lock(mutex_);
  if (turnAway != nullptr && !thread_.joinable()) {
    try {
      thread_ = runtime::StartThread("http-shed", [this] { run(); });
    } catch (const std::exception&) {
      return false;  // tried again when the process next runs out
    }
  }
  turnAway_.store(turnAway, std::memory_order_relaxed);
  wake_.notify_all();
  return true;
}

void Shedder::run() noexcept {
  if (::unshare(CLONE_FILES) != 0) return;
  const auto listener = static_cast<unsigned>(listener_);
  closeRange(3, listener - 1);
  closeRange(listener + 1, ~0u);
  for (;;) {
    {
      runtime::UniqueLock lock(mutex_);
      while (!stopping_ && turnAway_.load(std::memory_order_relaxed) == nullptr) wake_.wait(lock);
      if (stopping_) break;
    }
    // A look at the flags every 50 ms: the process may have descriptors again.
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // The listener looks for a free descriptor more often than this: a
    // client that comes as the process gets one back is served instead.
    std::this_thread::sleep_for(kGrace);
    TurnAway turnAway = turnAway_.load(std::memory_order_relaxed);
    if (turnAway == nullptr) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) turnAway(fd);
  }
  // Not close(2): a sanitizer's record of the process's descriptors is
  // none of this table's business.
  (void)::syscall(SYS_close, listener_);
}

}  // namespace cliframe::http::internal
