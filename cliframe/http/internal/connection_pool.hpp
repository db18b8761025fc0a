// Do not depend on directly: the threads that serve a server's
// connections, one connection per thread at a time, at most a set number
// at once.
//
// A thread, "http-conn", is started when a connection comes and none is
// free; once its connection ends it waits for the next one. The threads
// never end, so that the number of them, and of what they hold, stays at
// the most the server ever served at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "cliframe/http/handler.hpp"

namespace cliframe::http::internal {

class ConnectionPool {
 public:
  // Serves every connection with handler, at most limit (at least 1) at once.
  ConnectionPool(Handler handler, size_t limit);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Hands the connection fd to a free thread, or to a new one. Returns
  // false, leaving fd to the caller, when limit connections are being
  // served or no thread can be started. Raises std::bad_alloc.
  bool Offer(int fd);

 private:
  // Shared with the threads, which outlive the pool when Serve returns.
  struct state {
    Handler handler;
    size_t limit;
    std::mutex mutex;  // guards all below
    std::condition_variable ready;
    std::deque<int> waiting;  // connections handed over, not yet taken
    size_t threads = 0;       // threads started
    size_t idle = 0;          // threads waiting for a connection
  };

  static void work(const std::shared_ptr<state>& s);

  std::shared_ptr<state> state_;
};

}  // namespace cliframe::http::internal
