// The client side of a fuzz target that talks to the real per-connection
// loop over a socket pair.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"

namespace cliframe::fuzz {

// Writes request to fd while reading what comes back, so that neither side
// waits on a full socket buffer; half-closes after the last byte and
// returns everything read until the server closes.
inline std::string Exchange(int fd, std::string_view request) {
  std::string answer;
  bool writing = !request.empty();
  if (!writing) ::shutdown(fd, SHUT_WR);
  for (;;) {
    pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      Fail("poll on the client side", std::to_string(errno));
    }
    if (writing && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) request.remove_prefix(size_t(n));
      // The server may close before it has read everything: then the rest
      // is simply not sent.
      if (request.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::shutdown(fd, SHUT_WR);
        writing = false;
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return answer;
      if (n > 0) answer.append(buffer, size_t(n));
    }
  }
}

}  // namespace cliframe::fuzz
