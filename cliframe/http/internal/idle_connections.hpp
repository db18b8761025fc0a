// Do not depend on directly: the places of a connection pool, one per
// thread, and which of their connections wait for their next request, in
// the order they began to wait; and the shutting down of the one that has
// waited longest to make room for a new client.
//
// A connection is idle while it waits for the first byte of its next
// request, having carried one, with nothing of the next read; a new
// connection, one in the middle of a request, or one whose handler runs,
// is never shut down here. Closing an idle persistent connection is
// allowed in HTTP/1.1; only one with no byte of a request waiting in its
// socket is chosen, and only its reading side is shut down, so that a
// request that came just as it was chosen is still read and answered.
//
// Not thread-safe: the pool's lock guards it, and must, since the
// connection's thread closes its descriptor once it stops waiting, after
// which the number may already name another connection.
#pragma once

#include <chrono>
#include <list>

namespace cliframe::http::internal {

// A connection idle for less than this is not shut down: its client may be
// sending its next request at this very moment (a benchmark's client does
// within microseconds), and a close would lose it. That request is
// answered with "Connection: close" instead, and the place comes free then.
inline constexpr std::chrono::milliseconds kIdleSettle{100};

class IdleConnections {
 public:
  using clock = std::chrono::steady_clock;

 private:
  struct entry {
    int fd = -1;
    bool leaving = false;  // its connection ends to give its place up
    clock::time_point since;  // of its wait, while idle
  };

 public:
  // Where the connections of one thread, one after another, are recorded.
  using Place = std::list<entry>::iterator;

  // A new place, not idle. Raises std::bad_alloc.
  Place Add();
  // Drops place, which must not be idle.
  void Remove(Place place) noexcept;

  // Records that the connection fd at place begins to wait for its next
  // request: from kIdleSettle on until Resume it may be shut down.
  void Wait(Place place, int fd) noexcept;
  // Records that the wait at place is over. Returns false when the
  // connection was shut down meanwhile.
  bool Resume(Place place) noexcept;

  // Shuts down the reading side of the connection that has waited
  // longest, at least kIdleSettle, with no byte of a request in its
  // socket, so that its thread's read returns and the thread lets it go
  // (and closes the descriptor); marks its place leaving. Returns false
  // when no connection waits so.
  bool CloseLongestIdle() noexcept;
  // When the connection idle longest will have waited kIdleSettle;
  // clock::time_point::max() when none waits.
  clock::time_point NextSettled() const noexcept;

  // Marks the place, not idle, leaving: its connection ends after what it
  // is doing. Returns false when it was marked already.
  bool Leave(Place place) noexcept;
  // Whether the place was marked leaving since the last call; clears it.
  bool Left(Place place) noexcept;

 private:
  std::list<entry> idle_;  // longest waiting first
  std::list<entry> busy_;
};

}  // namespace cliframe::http::internal
