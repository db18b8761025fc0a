// SignalSubscription: SIGINT and SIGTERM delivered to a pipe that one
// thread reads. Do not use directly: the context path of the run cycle
// (context.hpp) is built on it.
//
// A subscription is reserved, then notified: from Notify on, each SIGINT or
// SIGTERM that arrives is written to the subscription's pipe by an
// async-signal-safe handler, and neither signal ends the process. The pipe
// holds what arrives before anyone waits, so a signal right after Notify is
// never lost. After Stop the subscription gets nothing more; when no
// subscription is notified any longer, both signals get back the
// disposition they had before the first Notify (their default effect,
// normally: the process ends, killed by the signal).
//
// Every notified subscription gets every signal. Subscriptions are never
// freed; a stopped one is reused by the next Reserve. Only SIGINT and SIGTERM
// are touched: no signal is blocked in any thread.
#pragma once

#include <atomic>

namespace cliframe::cli::internal {

class SignalSubscription {
 public:
  // A subscription not yet notified, with an empty pipe. Thread-safe.
  // Raises std::system_error when no pipe can be made.
  static SignalSubscription* Reserve();

  // Starts delivering SIGTERM, then SIGINT, to this subscription; the first
  // notified subscription installs the catching handler for both.
  // Thread-safe.
  void Notify();

  // Blocks until a signal is in the pipe, takes it out and returns its
  // number. One thread at a time.
  int Wait();

  // Ends delivery to this subscription and gives it back for reuse; the
  // last one to stop puts back the dispositions saved by the first Notify,
  // SIGTERM first. Signals still in the pipe are dropped. Thread-safe.
  void Stop();

  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;

 private:
  SignalSubscription() = default;
  // The catching handler: writes the signal's number to every delivering
  // subscription.
  static void deliver(int signal);

  int readFd_ = -1;   // non-blocking; read by Wait
  int writeFd_ = -1;  // non-blocking; written by deliver
  std::atomic<bool> delivering_{false};   // read by deliver
  bool reserved_ = false;                  // under the registry lock
  SignalSubscription* next_ = nullptr;     // fixed once published
};

}  // namespace cliframe::cli::internal
