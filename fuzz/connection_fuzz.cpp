// Feeds raw request bytes, any number of requests or none, to the real
// per-connection loop serving the real profiling routes, over a socket
// pair. The client writes the bytes, half-closes and reads until the
// server closes. Checks that the loop ends and closes the connection,
// and that what it sends starts with an HTTP/1.x status line; crashes,
// hangs and sanitizer reports are the findings.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "cliframe/pprof/pprof.hpp"
#include "cliframe/http/internal/connection.hpp"
#include "cliframe/http/serve_mux.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

const http::ServeMux& profilingRoutes() {
  static const http::ServeMux* mux = [] {
    auto* m = new http::ServeMux;
    Check(!cli::registerPprof(*m), "the profiling routes register");
    return m;
  }();
  return *mux;
}

// Writes request to fd while reading what comes back, so that neither side
// waits on a full socket buffer; half-closes after the last byte and
// returns everything read until the server closes.
std::string exchange(int fd, std::string_view request) {
  std::string answer;
  bool writing = !request.empty();
  if (!writing) ::shutdown(fd, SHUT_WR);
  for (;;) {
    pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      fuzz::Fail("poll on the client side", std::to_string(errno));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "a socket pair");
  const http::ServeMux& mux = profilingRoutes();
  std::thread server([fd = fds[0], &mux] {
    http::internal::ServeConnection(fd, [&mux](http::ResponseWriter& w, http::Request& r) { mux.ServeHTTP(w, r); });
  });
  std::string answer = exchange(fds[1], std::string_view(reinterpret_cast<const char*>(data), size));
  server.join();
  ::close(fds[1]);
  Check(answer.empty() || answer.starts_with("HTTP/1.1 ") || answer.starts_with("HTTP/1.0 "),
        "an answer starts with an HTTP/1.x status line",
        answer.substr(0, 200));
  return 0;
}
