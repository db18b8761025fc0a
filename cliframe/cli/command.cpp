/*
 * Chains the setup of the option groups; a logging error skips profiling.
 */
#include "cliframe/cli/command.hpp"

namespace cliframe::cli {

Error Command::Init(App& app) {
  if (Error err = LogOptions::Init(app)) return err;
  return ProfilerOptions::Init(app);
}

}  // namespace cliframe::cli
