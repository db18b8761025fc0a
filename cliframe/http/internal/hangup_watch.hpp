// Do not depend on directly: notices when the client of a connection
// closes it while a handler runs, for Request::ClientGone.
//
// One process-wide thread, "http-hangup", started on the first Watch,
// waits in epoll for the peer of every watched socket to shut down or
// reset the connection (EPOLLRDHUP, EPOLLHUP, EPOLLERR); bytes the client
// sends meanwhile (a pipelined request) are left alone for the connection
// to read. A client that only half-closes, sending its request and then
// shutting down its sending side, counts as gone.
#pragma once

#include <cstdint>
#include <map>
#include <stop_token>

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::http::internal {

class HangupWatch {
 public:
  // The process-wide watch, created on first use and never destroyed, so
  // a connection still open while the process exits never finds it gone.
  static HangupWatch& Get();

  // Requests stop of source once the peer of socket fd has closed the
  // connection (at once if it has already). Returns the ticket for
  // Unwatch. Without epoll (it could not be set up) nothing is watched.
  // Thread-safe.
  uint64_t Watch(int fd, std::stop_source source) CLIFRAME_EXCLUDES(mutex_);
  // Stops watching fd; after it returns, source is no longer touched.
  // Call before closing fd. Thread-safe.
  void Unwatch(int fd, uint64_t ticket) CLIFRAME_EXCLUDES(mutex_);

 private:
  HangupWatch();
  void run();

  int epoll_ = -1;
  runtime::Mutex mutex_;
  uint64_t next_ CLIFRAME_GUARDED_BY(mutex_) = 1;
  std::map<uint64_t, std::stop_source> sources_ CLIFRAME_GUARDED_BY(mutex_);
};

}  // namespace cliframe::http::internal
