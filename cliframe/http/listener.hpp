// Listener: a TCP socket listening for connections, opened by Listen so
// that an address that cannot be bound fails at once, before anything is
// served on it.
//
//   Result<std::unique_ptr<http::Listener>> listener = http::Listen("tcp", "127.0.0.1:6061");
//   if (!listener.ok()) return listener.error();
//   // "listen tcp 127.0.0.1:6061: bind: address already in use"
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/base/result.hpp"

namespace cliframe::http {

namespace internal {
class Shedder;
}  // namespace internal

class Listener {
 public:
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Closes the socket.
  ~Listener();

  // The address bound, "host:port" ("[::1]:port" for IPv6), with the port
  // the system chose when the address asked for port 0.
  const std::string& Addr() const { return addr_; }

  // What becomes of a connection accepted when the process had no
  // descriptor left: shed owns the socket, on a thread whose descriptor
  // table is its own (the number means nothing on any other), and should
  // tell the client to come back and close the socket there, soon.
  using Shed = void (*)(int fd);

  // Waits for the next connection and returns its socket, which the caller
  // then owns. Fails ("accept tcp ADDR: <reason>") when accepting fails for
  // good; failures that concern one connection (it was reset before it was
  // accepted) are retried here. While the process is out of descriptors,
  // Accept waits for them to come free, and every connection that comes
  // meanwhile is accepted by the thread "http-shed", in a descriptor table
  // of its own that nothing else can fill, and given to shed, so that its
  // client is not left waiting without a word (see
  // internal/shedder.hpp). Returns -1 when no connection came by until.
  // Thread-safe.
  Result<int> Accept(Shed shed = nullptr,
                     std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

 private:
  friend Result<std::unique_ptr<Listener>> Listen(std::string_view network, std::string_view address);
  Listener(int fd, std::string addr);

  int fd_;
  std::string addr_;
  std::unique_ptr<internal::Shedder> shedder_;
};

// Listens on network ("tcp", "tcp4" or "tcp6") at address "host:port". An
// empty host, or the wildcard "0.0.0.0" or "::", listens on every local
// address of its family; host may be a name, which is resolved, or an IPv6
// address in brackets. Fails with one line that names the network, the
// address and the system's reason: "listen tcp
// 127.0.0.1:6061: bind: address already in use", "...: bind: permission
// denied", "...: invalid port 99999", "...: lookup nosuch.invalid: Name or
// service not known", "...: missing port in address".
Result<std::unique_ptr<Listener>> Listen(std::string_view network, std::string_view address);

}  // namespace cliframe::http
