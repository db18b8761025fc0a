// Do not depend on directly: reading a file of /proc without iostreams.
//
// A file of a thread that has just ended fails to read with ESRCH (or to
// open with ENOENT); iostreams turn that into an exception. These reads are
// plain system calls, retried after EINTR, and never throw beyond the
// allocation of the result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cliframe::prof::internal {

// The whole contents of path, at most limit bytes of it (the rest is left
// unread). None when the file cannot be opened or a read fails: for a
// task's file, the task is gone.
std::optional<std::string> ReadProcFile(const std::string& path, size_t limit);

}  // namespace cliframe::prof::internal
