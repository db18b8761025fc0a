#include "cliframe/http/internal/connection_pool.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "cliframe/http/internal/connection.hpp"
#include "cliframe/http/internal/refusal.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::http::internal {

// Keeps the pool's record of a thread's connection: idle while it waits
// for a next request, leaving once it gives its place up. The pool's lock
// makes "idle" exact: the connection counts as idle from before its read
// to after it, so CloseLongestIdle shuts down only a connection whose
// thread has not yet looked at what it read, and never one already closed.
class ConnectionPool::placeKeeper : public PlaceKeeper {
 public:
  placeKeeper(state& s, IdleConnections::Place place, int fd) : s_(s), place_(place), fd_(fd) {}
  void Idle() noexcept override {
    runtime::LockGuard lock(s_.mutex);
    s_.places.Wait(place_, fd_);
  }
  bool Busy() noexcept override {
    runtime::LockGuard lock(s_.mutex);
    return s_.places.Resume(place_);
  }
  bool Wanted() noexcept override {
    runtime::LockGuard lock(s_.mutex);
    if (!s_.placeWanted()) return false;
    if (s_.places.Leave(place_)) ++s_.leaving;
    return true;
  }

 private:
  state& s_;
  IdleConnections::Place place_;
  int fd_;
};

ConnectionPool::ConnectionPool(Handler handler, const ServeOptions& options) : state_(std::make_shared<state>()) {
  state_->handler = std::move(handler);
  state_->options = options;
  state_->options.MaxConnections = std::max<size_t>(options.MaxConnections, 1);
}

bool ConnectionPool::Offer(int fd) {
  runtime::UniqueLock lock(state_->mutex);
  const size_t limit = state_->options.MaxConnections;
  // Those a free thread is about to take do not wait for a place. The
  // places are a quarter of the descriptor limit; those that wait may take
  // another half, which leaves the handlers descriptors of their own.
  if (state_->queue.size() >= 2 * limit + state_->freeThreads) return false;
  state_->queue.push_back({fd, clock::now()});
  if (state_->queue.size() <= state_->freeThreads) {
    lock.unlock();
    state_->ready.notify_one();
    return true;
  }
  if (state_->threads >= limit) {
    state_->makeRoom();
    return true;
  }
  IdleConnections::Place place = state_->places.Add();
  ++state_->threads;
  ++state_->freeThreads;
  lock.unlock();
  try {
    runtime::StartThread("http-conn", [s = state_, place] { work(s, place); }).detach();
    return true;
  } catch (const std::exception&) {  // no thread could start (std::system_error), or no memory for it
    lock.lock();
    --state_->threads;
    --state_->freeThreads;
    state_->places.Remove(place);
    // Unless a free thread took it meanwhile, the connection goes back to the caller.
    auto it = std::find_if(state_->queue.begin(), state_->queue.end(), [fd](const queued& q) { return q.fd == fd; });
    if (it == state_->queue.end()) return true;
    state_->queue.erase(it);
    return false;
  }
}

void ConnectionPool::state::makeRoom() {
  // For each connection that waits, one gives its place up. shutdown(2)
  // does not block, and under the lock the connection shut cannot have
  // been closed meanwhile.
  while (placeWanted() && places.CloseLongestIdle()) ++leaving;
}

ConnectionPool::clock::time_point ConnectionPool::Expire() {
  std::vector<int> expired;
  clock::time_point next = clock::time_point::max();
  {
    runtime::LockGuard lock(state_->mutex);
    const clock::time_point now = clock::now();
    const auto bound = state_->options.PlaceBound;
    // Those a free thread is about to take stay.
    while (state_->queue.size() > state_->freeThreads && state_->queue.front().since + bound <= now) {
      expired.push_back(state_->queue.front().fd);
      state_->queue.pop_front();
    }
    if (state_->queue.size() > state_->freeThreads) next = state_->queue.front().since + bound;
    state_->makeRoom();
    if (state_->placeWanted()) next = std::min(next, state_->places.NextSettled());
  }
  for (int fd : expired) RefuseAndClose(fd, 503);
  return next;
}

void ConnectionPool::work(const std::shared_ptr<state>& s, IdleConnections::Place place) {
  for (;;) {
    int fd;
    {
      runtime::UniqueLock lock(s->mutex);
      while (s->queue.empty()) s->ready.wait(lock);
      --s->freeThreads;
      fd = s->queue.front().fd;
      s->queue.pop_front();
    }
    placeKeeper keeper(*s, place, fd);
    ServeConnection(fd, s->handler, s->options, &keeper);
    runtime::LockGuard lock(s->mutex);
    ++s->freeThreads;
    if (s->places.Left(place)) --s->leaving;
  }
}

}  // namespace cliframe::http::internal
