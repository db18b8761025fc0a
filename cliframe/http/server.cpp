#include "cliframe/http/server.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "cliframe/http/internal/connection_pool.hpp"
#include "cliframe/http/internal/hangup_watch.hpp"
#include "cliframe/http/internal/refusal.hpp"

namespace cliframe::http {
namespace {

void tellToComeBack(int fd) { internal::RefuseAndClose(fd, 503); }

// On the listener's shedding thread, whose descriptors are its own.
void turnAway(int fd) {
  internal::Refuse(fd, 503);
  ::close(fd);
}

}  // namespace

size_t DefaultMaxConnections() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  // A limit of 256 gives 64, 40 gives 16 rather than 10, and 8192 gives 1024 rather than 2048.
  return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 16, 1024);
}

Error Serve(Listener& listener, Handler handler, const ServeOptions& options) {
  if (!handler) return NewError("serve: no handler");
  // What the handlers' connections will need is made now, while the
  // process has descriptors: at the descriptor limit nothing else may take
  // the one the listener frees to turn a client away.
  (void)internal::HangupWatch::Get();
  ServeOptions settled = options;
  if (settled.MaxConnections == 0) settled.MaxConnections = DefaultMaxConnections();
  internal::ConnectionPool pool(std::move(handler), settled);
  for (;;) {
    Result<int> accepted = listener.Accept(turnAway, pool.Expire());
    if (!accepted.ok()) return accepted.error();
    if (*accepted < 0) continue;  // none came before a waiting client's time ran out
    bool taken = false;
    try {
      taken = pool.Offer(*accepted);
    } catch (const std::bad_alloc&) {
      // No memory to hand it over: told to come back like one past the limit.
    }
    if (!taken) tellToComeBack(*accepted);
  }
}

}  // namespace cliframe::http
