// Feeds raw request bytes, any number of requests or none, to the real
// per-connection loop serving the real profiling routes, over a socket
// pair. The client writes the bytes, half-closes and reads until the
// server closes. Checks that the loop ends and closes the connection,
// and that what it sends starts with an HTTP/1.x status line; crashes,
// hangs and sanitizer reports are the findings.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "cliframe/pprof/pprof.hpp"
#include "cliframe/http/internal/connection.hpp"
#include "cliframe/http/serve_mux.hpp"
#include "fuzz/check.hpp"
#include "fuzz/socket_exchange.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

const http::ServeMux& profilingRoutes() {
  static const http::ServeMux* mux = [] {
    auto* m = new http::ServeMux;
    Check(!pprof::registerPprof(*m), "the profiling routes register");
    return m;
  }();
  return *mux;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "a socket pair");
  const http::ServeMux& mux = profilingRoutes();
  std::thread server([fd = fds[0], &mux] {
    http::internal::ServeConnection(fd, [&mux](http::ResponseWriter& w, http::Request& r) { mux.ServeHTTP(w, r); },
                                    http::ServeOptions{});
  });
  std::string answer = fuzz::Exchange(fds[1], std::string_view(reinterpret_cast<const char*>(data), size));
  server.join();
  ::close(fds[1]);
  Check(answer.empty() || answer.starts_with("HTTP/1.1 ") || answer.starts_with("HTTP/1.0 "),
        "an answer starts with an HTTP/1.x status line",
        answer.substr(0, 200));
  return 0;
}
