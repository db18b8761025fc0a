// The HTTP limit of this machine: an epoll server that answers every
// request it reads (everything up to a blank line; requests carry no body
// here) with the same bytes, the whole response read from a file. It keeps
// connections open, listens on 127.0.0.1 and prints "ready <port>". Each of
// its threads has an epoll set of its own and accepts from the one
// listening socket (EPOLLEXCLUSIVE wakes one of them a connection).
//
//   epoll_server <response file> [threads]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kMaxPending = 64 * 1024;  // a request longer than this closes its connection

// Counts the requests complete in pending, keeps what follows the last.
int takeRequests(std::string& pending) {
  int n = 0;
  size_t start = 0;
  for (size_t end; (end = pending.find("\r\n\r\n", start)) != std::string::npos; start = end + 4) ++n;
  pending.erase(0, start);
  return n;
}

// Writes all of text to a non-blocking socket, waiting out a full buffer;
// false when the peer is gone.
bool sendAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Serves connections accepted from listener on an epoll set of its own.
void serve(int listener, const std::string& response) {
  int one = 1;
  int poller = ::epoll_create1(0);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLEXCLUSIVE;
  event.data.fd = listener;
  ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
  std::unordered_map<int, std::string> pending;
  epoll_event ready[256];
  char buffer[16 * 1024];
  for (;;) {
    int count = ::epoll_wait(poller, ready, 256, -1);
    for (int i = 0; i < count; ++i) {
      int fd = ready[i].data.fd;
      if (fd == listener) {
        for (int client; (client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
          ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          epoll_event e{};
          e.events = EPOLLIN;
          e.data.fd = client;
          ::epoll_ctl(poller, EPOLL_CTL_ADD, client, &e);
          pending[client];
        }
        continue;
      }
      bool open = true;
      for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          std::string& p = pending[fd];
          p.append(buffer, size_t(n));
          for (int r = takeRequests(p); r > 0 && open; --r) open = sendAll(fd, response);
          if (p.size() > kMaxPending) open = false;
          if (!open) break;
        } else {
          open = n < 0 && (errno == EAGAIN || errno == EINTR);
          break;
        }
      }
      if (!open) {
        ::close(fd);
        pending.erase(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: epoll_server <response file> [threads]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string response((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (response.empty()) {
    std::fprintf(stderr, "epoll_server: no response in %s\n", argv[1]);
    return 1;
  }
  const int threads = argc > 2 && std::atoi(argv[2]) > 0 ? std::atoi(argv[2]) : 1;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1024) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("epoll_server: listen");
    return 1;
  }
  std::printf("ready %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  std::vector<std::thread> workers;
  for (int i = 1; i < threads; ++i) workers.emplace_back(serve, listener, std::cref(response));
  serve(listener, response);
}
