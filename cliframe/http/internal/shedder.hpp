// Do not depend on directly: how a listener turns clients away when the
// process has no descriptor left to accept them with.
//
// A descriptor freed for the purpose (a reserve closed just before the
// accept) is no answer: the lowest free number goes to whichever thread
// opens something first, and then nobody is told anything. So the clients
// are accepted by a thread of their own, "http-shed", started the first
// time the process runs out, with a descriptor table of its own
// (unshare(CLONE_FILES)): it keeps there its copy of the listening socket
// and the standard descriptors, and closes its copies of the rest. Nothing
// another thread opens lands in that table, so it can always accept.
// Closing those copies ends nothing (the process's own stay open) and
// releases no record lock (those belong to the table that took them).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::http::internal {

// How often the listener, while the process is out of descriptors, looks
// whether one is free again; and how long the shedder waits, once a client
// comes, before it turns the client away.
inline constexpr std::chrono::milliseconds kLookAgain{5};
inline constexpr std::chrono::milliseconds kGrace{20};

class Shedder {
 public:
  // What becomes of a connection accepted to be turned away, on the
  // shedder's thread: answer and close it there, since the descriptor
  // means nothing on any other.
  using TurnAway = void (*)(int fd);

  // Turns away clients of the listening socket listener (not owned).
  explicit Shedder(int listener) : listener_(listener) {}
  Shedder(const Shedder&) = delete;
  Shedder& operator=(const Shedder&) = delete;
  // Stops the thread; call before the listening socket is closed.
  ~Shedder();

  // Until told otherwise, every client that connects is given to
  // turnAway (null: none is, from now on); the thread is started the
  // first time. Returns false when it cannot start (then nobody is turned
  // away). Thread-safe.
  bool Shed(TurnAway turnAway) noexcept CLIFRAME_EXCLUDES(mutex_);

 private:
  void run() noexcept;

  const int listener_;
  std::atomic<TurnAway> turnAway_{nullptr};
  runtime::Mutex mutex_;
  std::condition_variable_any wake_;
  bool stopping_ CLIFRAME_GUARDED_BY(mutex_) = false;
  std::thread thread_ CLIFRAME_GUARDED_BY(mutex_);
};

}  // namespace cliframe::http::internal
