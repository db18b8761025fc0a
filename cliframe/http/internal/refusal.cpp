#include "cliframe/http/internal/refusal.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <string_view>
#include <system_error>
#include <vector>

#include "cliframe/http/internal/status_line.hpp"
#include "cliframe/runtime/mutex.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::http::internal {
namespace {

using clock = std::chrono::steady_clock;

constexpr size_t kMaxDrained = 256 << 10;

// Reads and drops what the client sent; false once the connection is
// done with (the client closed it, it failed, or enough came).
bool drainSome(int fd, size_t* drained, int flags) {
  char sink[16384];
  for (;;) {
    ssize_t got = ::recv(fd, sink, sizeof sink, flags);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    *drained += static_cast<size_t>(got);
    return *drained < kMaxDrained;
  }
}

// The connections refused by RefuseAndClose, drained by one thread. It
// needs no descriptor of its own, since it is most needed when the process
// has none left: connections handed over are picked up within kPickUp.
class lingerer {
 public:
  // Created on first use and never destroyed. Raises std::bad_alloc.
  static lingerer& get() {
    static lingerer* l = new lingerer();
    return *l;
  }

  // Takes fd over; false when there is no room or no thread for it.
  bool add(int fd) CLIFRAME_EXCLUDES(mutex_) {
    runtime::LockGuard lock(mutex_);
    if (count_ >= kMaxLingering || !startLocked()) return false;
    ++count_;
    arrived_.push_back({fd, clock::now() + kRefusalLinger, 0});  // within the capacity reserved
    arrival_.notify_one();
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds kPickUp{20};

  struct entry {
    int fd;
    clock::time_point deadline;
    size_t drained;
  };

  lingerer() { arrived_.reserve(kMaxLingering); }

  // Starts the thread unless it runs; false when it cannot (it is tried
  // again with the next connection).
  bool startLocked() CLIFRAME_REQUIRES(mutex_) {
    if (running_) return true;
    try {
      runtime::StartThread("http-refuse", [this] { run(); }).detach();
      running_ = true;
    } catch (const std::system_error&) {
    }
    return running_;
  }

  void run() {
    std::vector<entry> mine;
    std::vector<pollfd> polls;
    mine.reserve(kMaxLingering);
    polls.reserve(kMaxLingering);
    for (;;) {
      {
        runtime::UniqueLock lock(mutex_);
        while (mine.empty() && arrived_.empty()) arrival_.wait(lock);
        mine.insert(mine.end(), arrived_.begin(), arrived_.end());
        arrived_.clear();
      }
      clock::time_point now = clock::now();
      clock::time_point next = now + kPickUp;
      polls.clear();
      for (entry& e : mine) {
        if (e.deadline <= now) {
          finish(e);
          continue;
        }
        polls.push_back(pollfd{e.fd, POLLIN, 0});
        next = std::min(next, e.deadline);
      }
      std::erase_if(mine, [](const entry& e) { return e.fd < 0; });
      int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
      if (::poll(polls.data(), polls.size(), std::max(timeout, 0)) <= 0) continue;  // nothing came, or interrupted
      for (size_t i = 0; i < mine.size(); ++i) {
        if (polls[i].revents != 0 && !drainSome(mine[i].fd, &mine[i].drained, MSG_DONTWAIT)) finish(mine[i]);
      }
      std::erase_if(mine, [](const entry& e) { return e.fd < 0; });
    }
  }

  // Closes the connection of e and frees its place.
  void finish(entry& e) CLIFRAME_EXCLUDES(mutex_) {
    ::close(e.fd);
    e.fd = -1;
    runtime::LockGuard lock(mutex_);
    --count_;
  }

  runtime::Mutex mutex_;
  // The thread waits here for work, which is no blocking: the wait is not
  // recorded in the block profile as a ConditionVariable's is.
  std::condition_variable_any arrival_;
  bool running_ CLIFRAME_GUARDED_BY(mutex_) = false;
  size_t count_ CLIFRAME_GUARDED_BY(mutex_) = 0;  // connections taken over and not yet closed
  std::vector<entry> arrived_ CLIFRAME_GUARDED_BY(mutex_);
};

}  // namespace

size_t FormatRefusal(int status, char* out, size_t size, bool head) noexcept {
  size_t line = FormatStatusLine(out, size, 11, status);
  std::string_view reason = ReasonPhrase(status);
  constexpr const char* kHead = "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
  int n = head ? std::snprintf(out + line, size - line, "%s", kHead)
               : std::snprintf(out + line, size - line, "%s%d %.*s", kHead, status, static_cast<int>(reason.size()),
                               reason.data());
  if (n < 0 || size - line == 0) return line;
  return line + std::min(static_cast<size_t>(n), size - line - 1);
}

void Refuse(int fd, int status, bool head) noexcept {
  char answer[256];
  std::string_view rest(answer, FormatRefusal(status, answer, sizeof answer, head));
  clock::time_point deadline = clock::now() + kRefusalLinger;
  while (!rest.empty()) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A client that has not read its earlier answers: it has a moment.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
      pollfd p{fd, POLLOUT, 0};
      if (left <= 0 || (::poll(&p, 1, static_cast<int>(left)) == 0)) return;
      continue;
    }
    if (n <= 0) return;  // the client went away
    rest.remove_prefix(static_cast<size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  size_t drained = 0;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !drainSome(fd, &drained, MSG_DONTWAIT)) return;
  }
}

void RefuseAndClose(int fd, int status) noexcept {
  char answer[256];
  size_t n = FormatRefusal(status, answer, sizeof answer);
  // A new connection's socket takes a few hundred bytes at once.
  (void)::send(fd, answer, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  bool handed = false;
  try {
    handed = lingerer::get().add(fd);
  } catch (const std::bad_alloc&) {
    // No room for the lingerer: the connection is closed now.
  }
  if (!handed) ::close(fd);
}

}  // namespace cliframe::http::internal
