#include "cliframe/cli/context.hpp"

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "cliframe/cli/internal/signal_subscription.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/mutex.hpp"
#include "cliframe/runtime/thread_start.hpp"
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::cli {
namespace {

constexpr char kWatcherName[] = "signal watcher";

// Starts body on the named, detached thread that outlives the run when no
// signal comes.
void startWatcher(std::function<void()> body) { runtime::StartThread(kWatcherName, std::move(body)).detach(); }

// What the watcher of one run tells the run: whether it is handling a
// signal now, and whether the handler raised.
class Handling {
 public:
  void begin() {
    runtime::LockGuard lock(mutex_);
    busy_ = true;
  }
  void end(bool raised) {
    {
      runtime::LockGuard lock(mutex_);
      busy_ = false;
      raised_ = raised;
    }
    ended_.notify_all();
  }
  // Waits while a handling is under way; returns whether a handler raised.
  bool settled() {
    runtime::UniqueLock lock(mutex_);
    ended_.wait(lock, [this]() CLIFRAME_REQUIRES(mutex_) { return !busy_; });
    return raised_;
  }

 private:
  runtime::Mutex mutex_;
  runtime::ConditionVariable ended_;
  bool busy_ CLIFRAME_GUARDED_BY(mutex_) = false;
  bool raised_ CLIFRAME_GUARDED_BY(mutex_) = false;
};

std::string signalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return std::to_string(signal);
}

// Makes a fresh context and starts its watcher, which reports to watched.
std::stop_token startRun(SignalHandlerFunc handler, std::shared_ptr<Handling> watched) {
  std::stop_source source;
  std::stop_token done = source.get_token();
  internal::SignalSubscription* subscription = internal::SignalSubscription::Reserve();
  try {
    startWatcher([subscription, handler = std::move(handler), source = std::move(source), watched]() mutable {
      int signal = subscription->Wait();
      watched->begin();
      auto start = std::chrono::steady_clock::now();
      bool handled = runtime::RunGuarded(kWatcherName, [&] {
        CancelFunc cancel = [source]() mutable { source.request_stop(); };
        handler(signal, cancel);
      });
      // A handler that raised has been reported; the signal still asked the
      // run to stop.
      if (!handled) source.request_stop();
      (void)runtime::RunGuarded(kWatcherName, [&] {
        if (runtime::Tracing()) {
          runtime::TraceComplete("signal", "handled", start, std::chrono::steady_clock::now(),
                              {{"signal", signalName(signal)}});
        }
      });
      // Whatever happened above, a second signal ends the process.
      subscription->Stop();
      watched->end(!handled);
    });
  } catch (...) {
    subscription->Stop();
    throw;
  }
  subscription->Notify();
  return done;
}

}  // namespace

void defaultSignalHandler(int signal, const CancelFunc& cancel) {
  if (signal == SIGTERM) {
    log::Infof("signal SIGTERM received, stopping...");
  } else if (signal == SIGINT) {
    log::Infof("signal SIGINT received, stopping...");
  }
  cancel();
}

std::stop_token setupContext(SignalHandlerFunc handler) {
  return startRun(std::move(handler), std::make_shared<Handling>());
}

Error executeContextCommander(ContextCommander& cmd, const std::vector<std::string>& args, Error* handlerFailure) {
  SignalHandlerFunc handler = defaultSignalHandler;
  if (auto* own = dynamic_cast<SignalHandler*>(&cmd)) {
    handler = [own](int signal, const CancelFunc& cancel) { own->HandleSignal(signal, cancel); };
  }
  auto watched = std::make_shared<Handling>();
  std::stop_token done = startRun(std::move(handler), watched);
  auto start = std::chrono::steady_clock::now();
  Error err = cmd.ExecuteContext(done, args);
  if (runtime::Tracing()) {
    runtime::TraceComplete("command", "run", start, std::chrono::steady_clock::now(),
                        {{"error", err ? err.message() : std::string()},
                         {"cancelled", done.stop_requested() ? "true" : "false"}});
  }
  // The handling of a signal that stopped the command belongs to the run,
  // and so does its failure.
  if (watched->settled() && handlerFailure != nullptr) {
    *handlerFailure = NewError("the signal handler raised an exception");
  }
  return err;
}

}  // namespace cliframe::cli
