// Do not depend on directly: how a registration error that nobody catches
// ends the process.
#pragma once

namespace cliframe::cli::internal {

// Makes a RegistrationError that leaves main uncaught end the process with
// its one line (RegistrationError::Line) on standard error and exit status
// 2, instead of the runtime's abort; any other uncaught exception goes on
// to the terminate handler that was in place. Idempotent; called by New,
// on the main thread, before any command is registered.
void EndStartUpOnRegistrationError();

}  // namespace cliframe::cli::internal
