#include "cliframe/http/internal/idle_connections.hpp"

#include <sys/socket.h>

namespace cliframe::http::internal {

// Entries move between the two lists by splicing, which allocates nothing
// and keeps every Place valid.

IdleConnections::Place IdleConnections::Add() { return busy_.emplace(busy_.end()); }

void IdleConnections::Remove(Place place) noexcept { busy_.erase(place); }

void IdleConnections::Wait(Place place, int fd) noexcept {
  place->fd = fd;
  place->shut = false;
  idle_.splice(idle_.end(), busy_, place);
}

bool IdleConnections::Resume(Place place) noexcept {
  if (place->shut) return false;  // CloseLongestIdle moved it back already
  busy_.splice(busy_.end(), idle_, place);
  return true;
}

bool IdleConnections::CloseLongestIdle() noexcept {
  if (idle_.empty()) return false;
  Place oldest = idle_.begin();
  // Fails only when the client reset the connection already; its thread's
  // read then fails as well.
  (void)::shutdown(oldest->fd, SHUT_RDWR);
  oldest->shut = true;
  busy_.splice(busy_.end(), idle_, oldest);
  return true;
}

}  // namespace cliframe::http::internal
