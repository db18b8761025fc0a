// Do not depend on directly: keeping a library's own lines off standard
// error.
#pragma once

#include <functional>
#include <string_view>

namespace cliframe::prof::internal {

// Runs fn with file descriptor 2 pointed at a memory file, then puts the
// old descriptor back and writes to it what was captured, less the lines
// that begin with dropPrefix. Lines other threads write meanwhile arrive
// late but whole and in order; none is lost. When no memory file can be
// made, fn runs without the filter. Calls are serialised; thread-safe.
void DropStderrLines(std::string_view dropPrefix, const std::function<void()>& fn);

}  // namespace cliframe::prof::internal
