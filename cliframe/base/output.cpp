/*
 * Delivers texts to file descriptors with write(2), the Writers being thin wrappers over WriteAll.
 */
#include "cliframe/base/output.hpp"

#include <unistd.h>

#include <cerrno>

namespace cliframe {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a partial write only the unwritten rest goes round again.
    text.remove_prefix(size_t(n));
  }
  return true;
}

Writer FdWriter(int fd) {
  return [fd](std::string_view text) { WriteAll(fd, text); };
}

const Writer& StandardOutput() {
  // Never deleted, so it stays usable while static objects are being destroyed.
  static const Writer* out = new Writer(FdWriter(STDOUT_FILENO));
  return *out;
}

const Writer& StandardError() {
  static const Writer* err = new Writer(FdWriter(STDERR_FILENO));
  return *err;
}

}  // namespace cliframe
