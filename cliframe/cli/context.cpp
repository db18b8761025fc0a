/*
 * Ties a command's run to SIGINT and SIGTERM through a detached watcher thread.
 * executeContextCommander picks the handler, and setupContext reserves a subscription, starts the
 * watcher on it and registers for the signals last. The watcher's closure owns the handler and the
 * stop source while the command gets just the token, so the watcher can outlast the run.
 */
#include "cliframe/cli/context.hpp"

#include <signal.h>

#include <chrono>
#include <string>

#include "cliframe/cli/internal/signal_subscription.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/thread_start.hpp"
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::cli {
namespace {

constexpr char kWatcherName[] = "signal watcher";

// Starts body on the named, detached thread that outlives the run when no
// signal comes.
void startWatcher(std::function<void()> body) { runtime::StartThread(kWatcherName, std::move(body)).detach(); }

std::string signalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return std::to_string(signal);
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
  std::stop_source source;
  // Taken before the closure below moves source away; a moved-from stop_source has no stop state
  // to give a token for.
  std::stop_token done = source.get_token();
  internal::SignalSubscription* subscription = internal::SignalSubscription::Reserve();
  try {
    startWatcher([subscription, handler = std::move(handler), source = std::move(source)]() mutable {
      int signal = subscription->Wait();
      auto start = std::chrono::steady_clock::now();
      bool handled = runtime::RunGuarded(kWatcherName, [&] {
        // Holds its own copy of source, which shares one stop state with the original, so a
        // handler may keep the function and call it later.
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
    });
  } catch (...) {
    subscription->Stop();
    throw;
  }
  // Registering comes after the thread has started, so when it cannot start, the signals were
  // never caught and keep their old effect.
  subscription->Notify();
  return done;
}

Error executeContextCommander(ContextCommander& cmd, const std::vector<std::string>& args) {
  SignalHandlerFunc handler = defaultSignalHandler;
  if (auto* own = dynamic_cast<SignalHandler*>(&cmd)) {
    // The closure holds a bare pointer, and the watcher may call it after ExecuteContext has
    // returned, so cmd has to live as long as a signal can still come.
    handler = [own](int signal, const CancelFunc& cancel) { own->HandleSignal(signal, cancel); };
  }
  std::stop_token done = setupContext(std::move(handler));
  auto start = std::chrono::steady_clock::now();
  Error err = cmd.ExecuteContext(done, args);
  if (runtime::Tracing()) {
    runtime::TraceComplete("command", "run", start, std::chrono::steady_clock::now(),
                        {{"error", err ? err.message() : std::string()},
                         {"cancelled", done.stop_requested() ? "true" : "false"}});
  }
  return err;
}

}  // namespace cliframe::cli
