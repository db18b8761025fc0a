// Do not depend on directly: the threads that serve a server's
// connections, one connection per thread at a time, at most a set number
// at once.
//
// A thread, "http-conn", is started when a connection comes and none is
// free; once its connection ends it waits for the next one. The threads
// never end, so that the number of them, and of what they hold, stays at
// the most the server ever served at once. When a connection comes and
// every place is taken, the connection that has been idle longest (see
// idle_connections.hpp) is shut down and its thread takes the new one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>

#include "cliframe/http/handler.hpp"
#include "cliframe/http/internal/idle_connections.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::http::internal {

class ConnectionPool {
 public:
  // Serves every connection with handler, at most limit (at least 1) at once.
  ConnectionPool(Handler handler, size_t limit);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Hands the connection fd to a free thread, to a new one, or to the
  // thread of the connection idle longest, which is shut down for it.
  // Returns false, leaving fd to the caller, when limit connections are
  // being served and none of them is idle, or no thread can be started.
  // Raises std::bad_alloc. Thread-safe.
  bool Offer(int fd);

 private:
  // Shared with the threads, which outlive the pool when Serve returns.
  struct state {
    Handler handler;
    size_t limit;
    runtime::Mutex mutex;
    // A thread waiting here for a connection is idle, not blocked, so the
    // wait is not recorded in the block profile as a ConditionVariable's is.
    std::condition_variable_any ready;
    std::deque<int> waiting CLIFRAME_GUARDED_BY(mutex);  // connections handed over, not yet taken
    size_t threads CLIFRAME_GUARDED_BY(mutex) = 0;       // threads started
    size_t freeThreads CLIFRAME_GUARDED_BY(mutex) = 0;   // threads waiting for a connection
    IdleConnections idle CLIFRAME_GUARDED_BY(mutex);     // one place per thread
  };
  class idleReport;

  static void work(const std::shared_ptr<state>& s, IdleConnections::Place place);

  std::shared_ptr<state> state_;
};

}  // namespace cliframe::http::internal
