#include "cliframe/http/internal/connection_pool.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "cliframe/http/internal/connection.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::http::internal {

// Records a thread's connection in the pool's idle list while it waits
// for a request. The pool's lock makes "idle" exact: the connection counts
// as idle from before its read to after it, so CloseLongestIdle shuts
// down only a connection whose thread has not yet looked at what it read,
// and never one already closed.
class ConnectionPool::idleReport : public IdleWatcher {
 public:
  idleReport(state& s, IdleConnections::Place place, int fd) : s_(s), place_(place), fd_(fd) {}
  void Idle() noexcept override {
    runtime::LockGuard lock(s_.mutex);
    s_.idle.Wait(place_, fd_);
  }
  bool Busy() noexcept override {
    runtime::LockGuard lock(s_.mutex);
    return s_.idle.Resume(place_);
  }

 private:
  state& s_;
  IdleConnections::Place place_;
  int fd_;
};

ConnectionPool::ConnectionPool(Handler handler, size_t limit) : state_(std::make_shared<state>()) {
  state_->handler = std::move(handler);
  state_->limit = std::max<size_t>(limit, 1);
}

bool ConnectionPool::Offer(int fd) {
  runtime::UniqueLock lock(state_->mutex);
  // Every connection waiting to be taken has a thread that will take it:
  // a free one, or one whose idle connection was shut down for it.
  // shutdown(2) does not block, and under the lock the connection shut
  // cannot have been closed meanwhile.
  if (state_->freeThreads > state_->waiting.size() ||
      (state_->threads >= state_->limit && state_->idle.CloseLongestIdle())) {
    state_->waiting.push_back(fd);
    lock.unlock();
    state_->ready.notify_one();
    return true;
  }
  if (state_->threads >= state_->limit) return false;
  IdleConnections::Place place = state_->idle.Add();
  ++state_->threads;
  state_->waiting.push_back(fd);
  lock.unlock();
  try {
    runtime::StartThread("http-conn", [s = state_, place] { work(s, place); }).detach();
    return true;
  } catch (const std::exception&) {  // no thread could start (std::system_error), or no memory for it
    lock.lock();
    --state_->threads;
    state_->idle.Remove(place);
    // Unless a free thread took it meanwhile, the connection goes back to the caller.
    auto it = std::find(state_->waiting.begin(), state_->waiting.end(), fd);
    if (it == state_->waiting.end()) return true;
    state_->waiting.erase(it);
    return false;
  }
}

void ConnectionPool::work(const std::shared_ptr<state>& s, IdleConnections::Place place) {
  for (;;) {
    int fd;
    {
      runtime::UniqueLock lock(s->mutex);
      ++s->freeThreads;
      while (s->waiting.empty()) s->ready.wait(lock);
      --s->freeThreads;
      fd = s->waiting.front();
      s->waiting.pop_front();
    }
    idleReport report(*s, place, fd);
    ServeConnection(fd, s->handler, &report);
  }
}

}  // namespace cliframe::http::internal
