#include "cliframe/http/listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "cliframe/base/errno_text.hpp"
#include "cliframe/http/internal/shedder.hpp"

namespace cliframe::http {
namespace {

// Splits "host:port", "[v6]:port" and ":port"; false with *problem set
// when address has no such shape.
bool splitHostPort(std::string_view address, std::string* host, std::string* port, std::string* problem) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) {
    *problem = "missing port in address";
    return false;
  }
  std::string_view h = address.substr(0, colon);
  if (!h.empty() && h.front() == '[') {
    if (h.back() != ']') {
      *problem = "missing ']' in address";
      return false;
    }
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string_view::npos) {
    *problem = "too many colons in address";
    return false;
  } else if (h.find_first_of("[]") != std::string_view::npos) {
    *problem = "unexpected bracket in address";
    return false;
  }
  *host = std::string(h);
  *port = std::string(address.substr(colon + 1));
  return true;
}

// A decimal port in 0..65535, or a service name left to the resolver.
bool validPort(std::string_view port) {
  if (port.empty()) return false;
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return true;
  if (port.size() > 5) return false;
  return std::stoi(std::string(port)) <= 65535;
}

std::string formatAddr(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a
    // chain of operator+ beginning with a literal.
    std::string formatted = "[";
    formatted += text;
    formatted += "]:";
    formatted += std::to_string(ntohs(a.sin6_port));
    return formatted;
  }
  const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  std::string formatted = text;
  formatted += ':';
  formatted += std::to_string(ntohs(a.sin_port));
  return formatted;
}

// Opens, binds and listens on one resolved address; -1 with *problem set
// (the failing call and the system's reason) on failure.
int bindAndListen(const addrinfo& ai, std::string* problem) {
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) {
    *problem = "socket: " + ErrnoText(errno);
    return -1;
  }
  int on = 1, off = 0;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // best effort: a restart may rebind at once
  if (ai.ai_family == AF_INET6) (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);  // "::" takes IPv4 too
  if (::bind(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    *problem = "bind: " + ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    *problem = "listen: " + ErrnoText(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Listener::Listener(int fd, std::string addr)
    : fd_(fd), addr_(std::move(addr)), shedder_(std::make_unique<internal::Shedder>(fd)) {}

Listener::~Listener() {
  shedder_.reset();
  ::close(fd_);
}

Result<int> Listener::Accept(Shed shed, std::chrono::steady_clock::time_point until) {
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    if (until != std::chrono::steady_clock::time_point::max()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30))) : 0;
      if (ready == 0) return -1;
      if (ready < 0 && errno == EINTR) continue;
    }
    int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn >= 0) return conn;
    int reason = errno;  // read before the message's strings can allocate
    switch (reason) {
      case EINTR:
      case ECONNABORTED:
      case EPROTO:
      case EPERM:  // refused by a firewall rule: that connection only
        continue;
      case EMFILE:
        if (shed != nullptr) {
          // Clients that come meanwhile are told, from a table of their
          // own, until a descriptor is free again.
          (void)shedder_->Shed(shed);
          for (;;) {
            std::this_thread::sleep_for(internal::kLookAgain);
            int probe = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
            if (probe >= 0) {
              ::close(probe);
              break;
            }
          }
          (void)shedder_->Shed(nullptr);
          continue;
        }
        [[fallthrough]];
      case ENFILE:
      case ENOBUFS:
      case ENOMEM:
        // Out of resources for now: wait for connections to end, longer
        // each time.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
        continue;
      default:
        return NewError("accept tcp " + addr_ + ": " + ErrnoText(reason));
    }
  }
}

Result<std::unique_ptr<Listener>> Listen(std::string_view network, std::string_view address) {
  const std::string prefix = "listen " + std::string(network) + " " + std::string(address) + ": ";
  int family = AF_UNSPEC;
  if (network == "tcp4") {
    family = AF_INET;
  } else if (network == "tcp6") {
    family = AF_INET6;
  } else if (network != "tcp") {
    return NewError("listen " + std::string(network) + ": unknown network");
  }
  std::string host, port, problem;
  if (!splitHostPort(address, &host, &port, &problem)) return NewError(prefix + problem);
  if (!validPort(port)) return NewError(prefix + "invalid port " + port);

  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  // No host: every address, IPv6 and IPv4 on one socket where IPv6 exists.
  if (host.empty() && family == AF_UNSPEC) hints.ai_family = AF_INET6;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 && host.empty() && family == AF_UNSPEC) {
    hints.ai_family = AF_INET;
    rc = ::getaddrinfo(nullptr, port.c_str(), &hints, &found);
  }
  if (rc == EAI_SERVICE) return NewError(prefix + "unknown port " + port);
  if (rc != 0) {
    std::string reason = rc == EAI_SYSTEM ? ErrnoText(errno) : std::string(::gai_strerror(rc));
    return NewError(prefix + "lookup " + (host.empty() ? port : host) + ": " + reason);
  }
  // A name with both kinds of address listens on its IPv4 one, which every
  // client of that name can reach.
  const addrinfo* chosen = found;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && !host.empty()) {
      chosen = ai;
      break;
    }
  }
  int fd = bindAndListen(*chosen, &problem);
  if (fd < 0 && chosen->ai_family == AF_INET6 && host.empty() && family == AF_UNSPEC && problem.rfind("socket:", 0) == 0) {
    // The kernel has no IPv6: the IPv4 wildcard then.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_port;
    addrinfo v4 = *chosen;
    v4.ai_family = AF_INET;
    v4.ai_addr = reinterpret_cast<sockaddr*>(&any);
    v4.ai_addrlen = sizeof any;
    fd = bindAndListen(v4, &problem);
  }
  ::freeaddrinfo(found);
  if (fd < 0) return NewError(prefix + problem);

  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);  // cannot fail on a bound socket
  return std::unique_ptr<Listener>(new Listener(fd, formatAddr(bound)));
}

}  // namespace cliframe::http
