// The context path of the run cycle: a command that is a ContextCommander
// runs with a fresh context that the first SIGINT or SIGTERM cancels.
//
// For each run a signal watcher thread ("signal watcher") waits for the
// first of the two signals, calls the command's HandleSignal (or
// defaultSignalHandler) with it and the context's cancel function, and
// ends. From the moment the run registers for the signals, neither ends
// the process; one arriving before the watcher waits is held for it, one
// arriving while the handler runs is dropped. Once the handler has
// returned, both signals have their default effect again: a second one
// ends the process at once, killed by it, and no deferred function runs.
// A handler that raises does not end the process: the exception is
// reported once (runtime/guarded.hpp), the context is cancelled all the same,
// and the watcher goes on as after a handler that returned.
// A command that returns without a signal leaves its watcher waiting until
// the process exits; a late signal is then still handled.
//
// While an execution trace runs, the command's run ("command" "run", with
// its error and whether it was cancelled) and the handling of a signal
// ("signal" "handled", with the signal's name) are events of it.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/cli/contracts.hpp"

namespace cliframe::cli {

// What the watcher calls with the signal that arrived and the cancel
// function of the context.
using SignalHandlerFunc = std::function<void(int signal, const CancelFunc& cancel)>;

// The reaction of a context command that is no SignalHandler: logs "signal
// SIGTERM received, stopping..." or "signal SIGINT received, stopping..."
// at info level through the default logger (nothing for another signal),
// then cancels.
void defaultSignalHandler(int signal, const CancelFunc& cancel);

// Makes a fresh context and starts its signal watcher with handler, then
// registers for SIGTERM and SIGINT. Returns the context; its cancel
// function stays with the watcher. Raises std::system_error when the
// watcher's pipe or thread cannot be made.
std::stop_token setupContext(SignalHandlerFunc handler);

// Runs cmd through ExecuteContext with a context from setupContext and
// args unchanged, on the calling thread; the handler is cmd's own
// HandleSignal when cmd is a SignalHandler, else defaultSignalHandler.
// Returns ExecuteContext's error unchanged.
Error executeContextCommander(ContextCommander& cmd, const std::vector<std::string>& args);

}  // namespace cliframe::cli
