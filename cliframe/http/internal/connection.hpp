// Do not depend on directly: the loop that serves one connection, request
// after request, as Serve runs it on each connection's thread (and as the
// request fuzzer drives it over a socket pair).
#pragma once

#include "cliframe/http/handler.hpp"
#include "cliframe/http/server.hpp"

namespace cliframe::http::internal {

// What ServeConnection asks of the pool that gave it its place, and tells
// it, so that a client waiting for a place gets one from a connection
// that can give it up without losing a request.
class PlaceKeeper {
 public:
  virtual ~PlaceKeeper() = default;
  // The connection has carried a request and begins to wait for the next,
  // with nothing of it read: until Busy, another thread may shut its
  // reading side down (never close it) to end the wait.
  virtual void Idle() noexcept = 0;
  // The wait is over: bytes came, or the read ended or failed. Returns
  // false when the reading side was shut down meanwhile: a request already
  // read is then answered, with "Connection: close", and nothing more.
  virtual bool Busy() noexcept = 0;
  // Asked as an answer's header goes out: true when a client waits for
  // the place, and the answer is then the connection's last.
  virtual bool Wanted() noexcept = 0;
};

// Serves requests on fd until the client closes, a request ends the
// connection or a progress bound of options runs out; closes fd. Tells
// keeper, when given, of each wait for a next request. Never throws.
void ServeConnection(int fd, const Handler& handler, const ServeOptions& options, PlaceKeeper* keeper = nullptr);

}  // namespace cliframe::http::internal
