// Do not depend on directly: the loop that serves one connection, request
// after request, as Serve runs it on each connection's thread (and as the
// request fuzzer drives it over a socket pair).
#pragma once

#include "cliframe/http/handler.hpp"

namespace cliframe::http::internal {

// Told by ServeConnection when its connection waits for the first byte of
// its next request with nothing of it read, and when that wait is over.
class IdleWatcher {
 public:
  virtual ~IdleWatcher() = default;
  // The connection begins to wait: until Busy, another thread may shut it
  // down (never close it) to end the wait.
  virtual void Idle() noexcept = 0;
  // The wait is over: bytes came, or the read ended or failed. Returns
  // false when the connection was shut down meanwhile; the bytes that came
  // are then dropped and the connection ends without an answer.
  virtual bool Busy() noexcept = 0;
};

// Serves requests on fd until the client closes or a request ends the
// connection; closes fd. Tells idle, when given, of each wait for a next
// request. Never throws.
void ServeConnection(int fd, const Handler& handler, IdleWatcher* idle = nullptr);

}  // namespace cliframe::http::internal
