// Do not depend on directly: the threads that serve a server's
// connections, one connection per thread at a time, at most a set number
// at once, and the queue of connections that wait for a place.
//
// A thread, "http-conn", is started when a connection comes and none is
// free; once its connection ends it takes the next. The threads never
// end, so that the number of them, and of what they hold, stays at the
// most the server ever served at once. When a connection comes and every
// place is taken, it waits in the queue, first come first served; for
// each one that waits, one connection gives its place up as soon as it
// can without losing a request: the one idle longest (see
// idle_connections.hpp), else the next to answer, which makes that answer
// its last.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>

#include "cliframe/http/handler.hpp"
#include "cliframe/http/internal/idle_connections.hpp"
#include "cliframe/http/server.hpp"
#include "cliframe/runtime/mutex.hpp"

namespace cliframe::http::internal {

class ConnectionPool {
 public:
  using clock = std::chrono::steady_clock;

  // Serves every connection with handler as options say, at most
  // options.MaxConnections (at least 1) at once.
  ConnectionPool(Handler handler, const ServeOptions& options);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Hands the connection fd to a free thread or a new one, or queues it
  // for the next place. Returns false, leaving fd to the caller, when
  // twice as many connections wait as there are places, or no thread can
  // be started. Raises std::bad_alloc. Thread-safe.
  bool Offer(int fd);

  // Answers 503 to, and closes, the connections that waited
  // options.PlaceBound for a place, and shuts down idle connections that
  // have settled for those that still wait. Returns when it next has
  // something to do (clock::time_point::max() when no connection waits).
  // Thread-safe.
  clock::time_point Expire();

 private:
  struct queued {
    int fd;
    clock::time_point since;
  };
  // Shared with the threads, which outlive the pool when Serve returns.
  struct state {
    Handler handler;
    ServeOptions options;  // MaxConnections at least 1
    runtime::Mutex mutex;
    // A thread waiting here for a connection is idle, not blocked, so the
    // wait is not recorded in the block profile as a ConditionVariable's is.
    std::condition_variable_any ready;
    std::deque<queued> queue CLIFRAME_GUARDED_BY(mutex);  // connections handed over, not yet taken
    size_t threads CLIFRAME_GUARDED_BY(mutex) = 0;        // threads started
    size_t freeThreads CLIFRAME_GUARDED_BY(mutex) = 0;    // threads that will take a connection from the queue
    size_t leaving CLIFRAME_GUARDED_BY(mutex) = 0;        // connections ending to give their place up
    IdleConnections places CLIFRAME_GUARDED_BY(mutex);    // one per thread

    // Whether a queued connection has no thread that will take it.
    bool placeWanted() const CLIFRAME_REQUIRES(mutex) { return queue.size() > freeThreads + leaving; }
    // Shuts down idle connections, longest idle first, while a queued one
    // has no thread that will take it.
    void makeRoom() CLIFRAME_REQUIRES(mutex);
  };
  class placeKeeper;

  static void work(const std::shared_ptr<state>& s, IdleConnections::Place place);

  std::shared_ptr<state> state_;
};

}  // namespace cliframe::http::internal
