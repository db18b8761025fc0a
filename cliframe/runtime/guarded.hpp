// Guarded: the one door through which a framework thread runs code that is
// not its own (a command's signal handler, an HTTP handler, the body given
// to StartThread). An exception that escapes such code must not end the
// process: the door catches it and reports it as one line, and the thread
// decides how to carry on.
//
// The report goes to the failure reporter, by default one write(2) of
// "WHERE: uncaught exception: WHAT" to standard error; a program with a
// logger installs one that logs an error record instead.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace cliframe::runtime {

// Receives one report of an exception caught at the door: where names the
// code that raised it ("http-conn", "signal watcher", ...), what is the
// exception's what() or "unknown exception". Called on the failing thread;
// it must not throw (an exception from it is swallowed).
using FailureReporter = void (*)(std::string_view where, std::string_view what);

// Makes reporter the process's failure reporter; null restores the default
// (standard error). Thread-safe; a report already under way may still go
// to the previous one.
void SetFailureReporter(FailureReporter reporter) noexcept;

// Reports a caught exception through the failure reporter. Never throws.
void ReportFailure(std::string_view where, std::string_view what) noexcept;

// Runs body(). If it raises, the exception is reported through
// ReportFailure under where and RunGuarded returns false; true otherwise.
// Never throws.
template <class Body>
bool RunGuarded(std::string_view where, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& e) {
    ReportFailure(where, e.what());
  } catch (...) {
    ReportFailure(where, "unknown exception");
  }
  return false;
}

}  // namespace cliframe::runtime
