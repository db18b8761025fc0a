#include "cliframe/base/output.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace cliframe {

namespace {

// The one write-everything loop: put writes what it can of the text and
// says how much, as write(2) does.
template <class Put>
bool putAll(std::string_view text, Put put) {
  while (!text.empty()) {
    ssize_t n = put(text);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view text) {
  return putAll(text, [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

bool SendAll(int fd, std::string_view data) {
  return putAll(data, [fd](std::string_view rest) { return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL); });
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
