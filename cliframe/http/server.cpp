#include "cliframe/http/server.hpp"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include "cliframe/http/internal/connection.hpp"
#include "cliframe/prof/threads.hpp"

namespace cliframe::http {

Error Serve(Listener& listener, Handler handler) {
  if (!handler) return NewError("serve: no handler");
  auto shared = std::make_shared<const Handler>(std::move(handler));
  for (;;) {
    Result<int> accepted = listener.Accept();
    if (!accepted.ok()) return accepted.error();
    int fd = *accepted;
    try {
      prof::StartThread("http-conn", [fd, shared] { internal::ServeConnection(fd, *shared); }).detach();
    } catch (const std::system_error&) {
      // No thread for it: this connection is dropped, the next may fare better.
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace cliframe::http
