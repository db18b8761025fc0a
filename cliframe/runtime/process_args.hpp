// Do not depend on directly: the process's arguments as Run was given
// them, for the command-line profiling endpoint.
#pragma once

#include <string>
#include <vector>

namespace cliframe::cli::internal {

// Records args (the program's invocation name first) as the process's
// arguments; each Run does. Thread-safe.
void SetProcessArgs(std::vector<std::string> args);

// The arguments last recorded; empty before the first Run. Thread-safe.
std::vector<std::string> ProcessArgs();

}  // namespace cliframe::cli::internal
