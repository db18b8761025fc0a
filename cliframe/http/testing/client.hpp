// Test support: a raw HTTP client over loopback, which sends exactly the
// bytes it is given and returns exactly the bytes it gets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace cliframe::http::testing {

// A client connection to a server on a loopback port; reads time out
// after 10 s, so that a fault shows as a failed test, not a hang. Calls
// interrupted by a signal (the profilers' samplers send them) go on.
class Client {
 public:
  explicit Client(int port) : Client(port, ::socket(AF_INET, SOCK_STREAM, 0)) {}
  // Connects socket, which the client then owns, to the port: a test that
  // takes the process's descriptors away makes its socket before.
  Client(int port, int socket) : fd_(socket) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Interrupted, the connection goes on being made: wait until it is.
    if (!connected_ && errno == EINTR) {
      pollfd writable{fd_, POLLOUT, 0};
      while (::poll(&writable, 1, 10000) < 0 && errno == EINTR) {
      }
      int error = 0;
      socklen_t size = sizeof error;
      connected_ = ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0 &&
                   (writable.revents & POLLOUT) != 0;
    }
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client() { close(); }
  // Whether the connection was made.
  bool connected() const { return connected_; }

  // Sends all of data; stops quietly when the server no longer takes it.
  void send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  // Everything until the server closes the connection (or 10 s pass).
  std::string readAll() {
    std::string out;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  // Reads until text has arrived, the server closes the connection or
  // 10 s pass; returns what came so far.
  std::string readUntil(std::string_view text) {
    std::string out;
    char buffer[4096];
    while (out.find(text) == std::string::npos) {
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  // Shuts the sending side: the server reads the end of the input, and
  // the client can still read what it answers.
  void halfClose() { ::shutdown(fd_, SHUT_WR); }
  // Closes the connection; closing it again does nothing.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The port of a "host:port" address.
inline int PortOf(const std::string& address) { return std::stoi(address.substr(address.rfind(':') + 1)); }

// Sends request on a new connection to port and returns all the server
// sent until it closed the connection.
inline std::string RoundTrip(int port, std::string_view request) {
  Client c(port);
  c.send(request);
  return c.readAll();
}

}  // namespace cliframe::http::testing
