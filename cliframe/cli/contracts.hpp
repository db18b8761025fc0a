// The operations a command may offer. The run cycle asks a registered
// command, at run time, which of them it has.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe {

namespace cli {
class App;
}  // namespace cli

// The App that runs a command, as base's record declarations hand it to the
// Init of an embedded record (FieldOps::init): it converts to the `App&`
// that such an Init takes. Defined here, beside the one declaration of App
// that every header of cli shares, so that wherever an `Init(App&)` can be
// written the conversion is known and the record counts as initialisable.
class InitContext {
 public:
  explicit InitContext(cli::App& app) : app_(&app) {}
  // Implicit, so that base's `record.Init(context)` reaches an `Init(App&)`.
  operator cli::App&() const { return *app_; }

 private:
  cli::App* app_;
};

namespace cli {

// Runs a command with the plain words left on its command line. Every
// registered command has it (PlainCommand provides a do-nothing one).
class Executor {
 public:
  virtual ~Executor() = default;
  // Returns the command's failure, or no error.
  virtual Error Execute(const std::vector<std::string>& args) = 0;
};

// Prepares a command before it runs; a failure keeps the command from running.
// A command that is an Initializer gets its Init and nothing else; any other
// gets the Init of each record it embeds that has an `Error Init(App&)`
// (LogOptions, for one), in declaration order (App::Run).
class Initializer {
 public:
  virtual ~Initializer() = default;
  // Returns the failure that stops the run, or no error.
  virtual Error Init(App& app) = 0;
};

// Cancels the context of a running context command: its stop_token then
// reports stop_requested(). May be called any number of times, from any
// thread; calls after the first do nothing.
using CancelFunc = std::function<void()>;

// A command that runs with a context the first SIGINT or SIGTERM cancels.
// Such a command runs through ExecuteContext only; its Execute is not called.
class ContextCommander {
 public:
  virtual ~ContextCommander() = default;
  // Runs the command until it is done or done.stop_requested(); args are the
  // plain words left on its command line. Returns the command's failure, or
  // no error.
  virtual Error ExecuteContext(std::stop_token done, const std::vector<std::string>& args) = 0;
};

// A context command's own reaction to the first SIGINT or SIGTERM, in place
// of the framework's (which logs the signal and cancels). Called on the
// signal watcher's thread while ExecuteContext still runs: state the two
// share needs the command's own synchronisation.
class SignalHandler {
 public:
  virtual ~SignalHandler() = default;
  // signal is the number that arrived; cancel cancels the command's context.
  // Not calling it leaves the context running, and the next signal ends the
  // process.
  virtual void HandleSignal(int signal, const CancelFunc& cancel) = 0;
};

}  // namespace cli
}  // namespace cliframe
