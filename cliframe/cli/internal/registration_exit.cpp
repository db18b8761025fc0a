#include "cliframe/cli/internal/registration_exit.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "cliframe/cli/command_adder.hpp"

namespace cliframe::cli::internal {
namespace {

std::terminate_handler previousHandler = nullptr;

void onTerminate() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const RegistrationError& failure) {
      std::string line = failure.Line() + "\n";
      // One write, so that the line arrives whole; nothing is left to do
      // if standard error is gone.
      (void)!::write(STDERR_FILENO, line.data(), line.size());
      std::_Exit(2);
    } catch (...) {
    }
  }
  if (previousHandler != nullptr) previousHandler();
  std::abort();
}

}  // namespace

void EndStartUpOnRegistrationError() {
  std::terminate_handler previous = std::set_terminate(onTerminate);
  if (previous != onTerminate) previousHandler = previous;
}

}  // namespace cliframe::cli::internal
