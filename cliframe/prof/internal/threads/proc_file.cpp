/*
 * Reads a file into a string through plain system calls, growing the string chunk by chunk until
 * end of file, a failed read or the limit.
 */
#include "cliframe/prof/internal/threads/proc_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace cliframe::prof::internal {

namespace {

constexpr size_t kReadChunk = 4096;

int openForReading(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace

std::optional<std::string> ReadProcFile(const std::string& path, size_t limit) {
  int fd = openForReading(path);
  if (fd < 0) return std::nullopt;
  std::string text;
  bool failed = false;
  while (text.size() < limit) {
    size_t at = text.size();
    // With a limit of 5000, a full first read of 4096 leaves 904 to ask for.
    text.resize(at + std::min(kReadChunk, limit - at));
    ssize_t n = read(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) {
      text.resize(at);
      continue;
    }
    // Drops the zero bytes that resize added beyond what the read delivered.
    text.resize(at + size_t(std::max<ssize_t>(n, 0)));
    if (n <= 0) {
      failed = n < 0;
      break;
    }
  }
  close(fd);
  if (failed) return std::nullopt;
  return text;
}

}  // namespace cliframe::prof::internal
