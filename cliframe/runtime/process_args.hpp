// The process's arguments as the command-line run was given them: the run
// cycle records them, the command-line profiling endpoint reads them.
#pragma once

#include <string>
#include <vector>

namespace cliframe::runtime {

// Records args (the program's invocation name first) as the process's
// arguments; each Run does. Thread-safe.
void SetProcessArgs(std::vector<std::string> args);

// The arguments last recorded; empty before the first Run. Thread-safe.
std::vector<std::string> ProcessArgs();

}  // namespace cliframe::runtime
