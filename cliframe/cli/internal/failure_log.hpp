// Do not depend on directly: how a program built on cliframe reports an
// exception that escaped code run on a framework thread (see
// runtime/guarded.hpp). New installs it.
#pragma once

namespace cliframe::cli::internal {

// Makes the process's failure reporter log each report as one error
// record "uncaught exception" of the default logger, with the field
// "thread" naming where it failed and the exception's text as its error.
// When logging raises, the report goes to standard error instead. One
// atomic store; thread-safe.
void LogFailures() noexcept;

}  // namespace cliframe::cli::internal
