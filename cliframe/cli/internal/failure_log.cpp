/*
 * Installs a plain function as the process's failure reporter; it fetches the default logger at
 * each report, so one replaced after installation is still used.
 */
#include "cliframe/cli/internal/failure_log.hpp"

#include <string>
#include <string_view>

#include "cliframe/log/default.hpp"
#include "cliframe/runtime/guarded.hpp"

namespace cliframe::cli::internal {
namespace {

void logFailure(std::string_view where, std::string_view what) {
  log::DefaultLogger()
      ->With({{"thread", where}})
      ->Errorf(NewError(std::string(what)), "uncaught exception");
}

}  // namespace

void LogFailures() noexcept { runtime::SetFailureReporter(&logFailure); }

}  // namespace cliframe::cli::internal
