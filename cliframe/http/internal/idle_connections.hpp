// Do not depend on directly: the connections of a connection pool that
// wait for their next request, in the order they began to wait, and the
// closing of the one that has waited longest to make room for a new client.
//
// A connection is idle while it waits for the first byte of its next
// request with nothing of it read; one in the middle of a request, or
// whose handler runs, is never closed here. Closing an idle persistent
// connection is always allowed in HTTP/1.1: a client that sent a request
// just as it was closed gets no answer and may send it again.
//
// Not thread-safe: the pool's lock guards it, and must, since the
// connection's thread closes its descriptor once it stops waiting, after
// which the number may already name another connection.
#pragma once

#include <list>

namespace cliframe::http::internal {

class IdleConnections {
 private:
  struct entry {
    int fd = -1;
    bool shut = false;  // shut down by CloseLongestIdle during its last wait
  };

 public:
  // Where the connections of one thread, one after another, are recorded.
  using Place = std::list<entry>::iterator;

  // A new place, not idle. Raises std::bad_alloc.
  Place Add();
  // Drops place, which must not be idle.
  void Remove(Place place) noexcept;

  // Records that the connection fd at place begins to wait for its next
  // request: from now until Resume it may be shut down.
  void Wait(Place place, int fd) noexcept;
  // Records that the wait at place is over. Returns false when the
  // connection was shut down meanwhile: what it read since is to be
  // dropped unserved.
  bool Resume(Place place) noexcept;

  // Shuts down, both ways, the connection that has waited longest, so that
  // its thread's read returns and the thread lets it go; the thread closes
  // the descriptor. Returns false when no connection waits.
  bool CloseLongestIdle() noexcept;

 private:
  std::list<entry> idle_;  // longest waiting first
  std::list<entry> busy_;
};

}  // namespace cliframe::http::internal
