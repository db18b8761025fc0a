#include "cliframe/runtime/guarded.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace cliframe::runtime {

namespace {

std::atomic<FailureReporter> gReporter{nullptr};

// Appends text to the fixed line, cutting what does not fit.
void append(char* line, size_t& used, size_t size, std::string_view text) {
  size_t n = std::min(text.size(), size - used);
  std::memcpy(line + used, text.data(), n);
  used += n;
}

// The default report: one line on standard error in one write, built
// without allocating, so that it works when memory has run out.
void reportToStandardError(std::string_view where, std::string_view what) {
  char line[1024];
  size_t used = 0;
  append(line, used, sizeof line - 1, where);
  append(line, used, sizeof line - 1, ": uncaught exception: ");
  append(line, used, sizeof line - 1, what);
  line[used++] = '\n';
  while (::write(STDERR_FILENO, line, used) < 0 && errno == EINTR) {
  }
}

}  // namespace

void SetFailureReporter(FailureReporter reporter) noexcept { gReporter.store(reporter, std::memory_order_release); }

void ReportFailure(std::string_view where, std::string_view what) noexcept {
  FailureReporter reporter = gReporter.load(std::memory_order_acquire);
  if (reporter == nullptr) {
    reportToStandardError(where, what);
    return;
  }
  try {
    reporter(where, what);
  } catch (...) {
    // The reporter itself failed (a logger out of memory, say): the line
    // still reaches standard error.
    reportToStandardError(where, what);
  }
}

}  // namespace cliframe::runtime
