#include "cliframe/http/internal/connection_pool.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "cliframe/http/internal/connection.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::http::internal {

ConnectionPool::ConnectionPool(Handler handler, size_t limit) : state_(std::make_shared<state>()) {
  state_->handler = std::move(handler);
  state_->limit = std::max<size_t>(limit, 1);
}

bool ConnectionPool::Offer(int fd) {
  std::unique_lock lock(state_->mutex);
  if (state_->idle > state_->waiting.size()) {
    state_->waiting.push_back(fd);
    lock.unlock();
    state_->ready.notify_one();
    return true;
  }
  if (state_->threads >= state_->limit) return false;
  ++state_->threads;
  state_->waiting.push_back(fd);
  lock.unlock();
  try {
    prof::StartThread("http-conn", [s = state_] { work(s); }).detach();
    return true;
  } catch (const std::system_error&) {
    lock.lock();
    --state_->threads;
    // Unless a free thread took it meanwhile, the connection goes back to the caller.
    auto it = std::find(state_->waiting.begin(), state_->waiting.end(), fd);
    if (it == state_->waiting.end()) return true;
    state_->waiting.erase(it);
    return false;
  }
}

void ConnectionPool::work(const std::shared_ptr<state>& s) {
  for (;;) {
    int fd;
    {
      std::unique_lock lock(s->mutex);
      ++s->idle;
      s->ready.wait(lock, [&s] { return !s->waiting.empty(); });
      --s->idle;
      fd = s->waiting.front();
      s->waiting.pop_front();
    }
    ServeConnection(fd, s->handler);
  }
}

}  // namespace cliframe::http::internal
