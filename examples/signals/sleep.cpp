#include "examples/signals/sleep.hpp"

#include <chrono>
#include <thread>

#include "cliframe/base/output.hpp"

cliframe::Error sleepCommand::ExecuteContext(std::stop_token done, const std::vector<std::string>&) {
  for (;;) {
    // A handler waiting for the line lock goes first: with no pause the
    // loop would otherwise take the lock again before the handler could.
    if (handlerWaiting_.load()) {
      if (done.stop_requested()) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    {
      std::lock_guard lock(lineMutex_);
      if (done.stop_requested()) return {};
      // One write(2) per line, so a reader on a pipe sees it at once and a
      // process killed by a second signal has lost none of it.
      cliframe::StandardOutput()("Sleeping...\n");
    }
    // Resumes after a signal lands on this thread, so the pause is whole.
    std::this_thread::sleep_for(Sleep);
  }
}

void sleepCommand::HandleSignal(int, const cliframe::cli::CancelFunc& cancel) {
  // A line being written is let finish first, so that none follows this
  // one; a line stuck on a full pipe is waited for a second at most.
  handlerWaiting_.store(true);
  std::unique_lock lock(lineMutex_, std::defer_lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!lock.try_lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  cliframe::StandardError()("Custom signal handling\n");
  cancel();
  handlerWaiting_.store(false);
}
