/*
 * Redirects descriptor 2 into a memory file while a callback runs, then restores it and replays
 * the captured text without the lines that carry a given prefix. The redirection affects the whole
 * process, so one mutex covers the swap, the callback and the replay. The callback must therefore
 * not call the filter again, as the mutex is not recursive.
 */
#include "cliframe/prof/internal/stderr_filter.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "cliframe/base/output.hpp"

namespace cliframe::prof::internal {

namespace {

constinit std::mutex filterMutex;

std::string readFrom(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // Reading by explicit offset starts at byte 0, although the writes left the shared file offset
    // at the end. A read error ends the text like end of file does.
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) return text;
    text.append(buffer, size_t(n));
    at += n;
  }
}

std::string withoutLines(std::string_view text, std::string_view dropPrefix) {
  std::string kept;
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(0, end);
    if (!line.starts_with(dropPrefix)) kept += line;
    text.remove_prefix(end);
  }
  return kept;
}

}  // namespace

void DropStderrLines(std::string_view dropPrefix, const std::function<void()>& fn) {
  std::lock_guard lock(filterMutex);
  // Text already buffered in stdio belongs to the old descriptor; unflushed, it would land in the
  // capture and be filtered too.
  std::fflush(stderr);
  int capture = memfd_create("cliframe-stderr", MFD_CLOEXEC);
  int saved = capture < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || dup2(capture, STDERR_FILENO) < 0) {
    if (capture >= 0) close(capture);
    if (saved >= 0) close(saved);
    fn();
    return;
  }
  fn();
  // Pushes what fn left in the stdio buffer into the capture before descriptor 2 points back at
  // the old target.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string kept = withoutLines(readFrom(capture), dropPrefix);
  close(capture);
  // Standard error refusing the lines is nothing this filter can mend.
  (void)WriteAll(STDERR_FILENO, kept);
}

}  // namespace cliframe::prof::internal
