#include "cliframe/http/internal/hangup_watch.hpp"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::http::internal {

HangupWatch& HangupWatch::Get() {
  static HangupWatch* watch = new HangupWatch();
  return *watch;
}

HangupWatch::HangupWatch() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  // Without epoll (no descriptors left) or without its thread, handlers
  // just never hear of a closed client: their waits run their full time.
  if (epoll_ < 0) return;
  try {
    runtime::StartThread("http-hangup", [this] { run(); }).detach();
  } catch (const std::system_error&) {
    ::close(epoll_);
    epoll_ = -1;
  }
}

uint64_t HangupWatch::Watch(int fd, std::stop_source source) {
  if (epoll_ < 0) return 0;
  uint64_t ticket;
  {
    runtime::LockGuard lock(mutex_);
    ticket = next_++;
    sources_.emplace(ticket, std::move(source));
  }
  epoll_event event{};
  event.events = EPOLLRDHUP | EPOLLONESHOT;
  event.data.u64 = ticket;
  // Fails only for a socket that is already closed or for lack of kernel
  // memory; the handler then waits its full time.
  (void)::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  return ticket;
}

void HangupWatch::Unwatch(int fd, uint64_t ticket) {
  if (epoll_ < 0) return;
  (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);  // fails only when Watch's add failed
  runtime::LockGuard lock(mutex_);
  sources_.erase(ticket);
}

void HangupWatch::run() {
  epoll_event events[64];
  for (;;) {
    int n = ::epoll_wait(epoll_, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      // Under the lock, so that Unwatch cannot remove the source meanwhile;
      // the stop callbacks only wake waiting handlers.
      // The key is copied out first: epoll_event is packed, so its data
      // member may sit at an address a reference must not bind to.
      const uint64_t key = events[i].data.u64;
      runtime::LockGuard lock(mutex_);
      auto found = sources_.find(key);
      if (found != sources_.end()) found->second.request_stop();
    }
  }
}

}  // namespace cliframe::http::internal
