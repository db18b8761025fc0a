#include "cliframe/http/internal/idle_connections.hpp"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <utility>

namespace cliframe::http::internal {

// Entries move between the two lists by splicing, which allocates nothing
// and keeps every Place valid.

IdleConnections::Place IdleConnections::Add() { return busy_.emplace(busy_.end()); }

void IdleConnections::Remove(Place place) noexcept { busy_.erase(place); }

void IdleConnections::Wait(Place place, int fd) noexcept {
  place->fd = fd;
  place->leaving = false;
  place->since = clock::now();
  idle_.splice(idle_.end(), busy_, place);
}

bool IdleConnections::Resume(Place place) noexcept {
  if (place->leaving) return false;  // CloseLongestIdle moved it back already
  busy_.splice(busy_.end(), idle_, place);
  return true;
}

bool IdleConnections::CloseLongestIdle() noexcept {
  const clock::time_point settled = clock::now() - kIdleSettle;
  // Longest waiting first, so the first that has not settled ends the search.
  for (Place p = idle_.begin(); p != idle_.end() && p->since <= settled; ++p) {
    int waiting = 0;
    // Bytes in its socket: its next request has begun, and it is served.
    if (::ioctl(p->fd, FIONREAD, &waiting) == 0 && waiting > 0) continue;
    // Fails only when the client reset the connection already; its
    // thread's read then fails as well.
    (void)::shutdown(p->fd, SHUT_RD);
    p->leaving = true;
    busy_.splice(busy_.end(), idle_, p);
    return true;
  }
  return false;
}

IdleConnections::clock::time_point IdleConnections::NextSettled() const noexcept {
  return idle_.empty() ? clock::time_point::max() : idle_.front().since + kIdleSettle;
}

bool IdleConnections::Leave(Place place) noexcept { return !std::exchange(place->leaving, true); }

bool IdleConnections::Left(Place place) noexcept {
  bool left = place->leaving;
  place->leaving = false;
  return left;
}

}  // namespace cliframe::http::internal
