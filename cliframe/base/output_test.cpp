/*
 * Pushes a mebibyte through a pipe and a socket pair while a second thread drains the far end,
 * then compares both texts; the socket test also expects a later send to fail with EPIPE.
 */
#include "cliframe/base/output.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace cliframe {
namespace {

// Reads fd until its writer closes.
std::string readAll(int fd) {
  std::string got;
  char chunk[65536];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got.append(chunk, size_t(n));
  return got;
}

TEST(WriteAll, DeliversTextLongerThanThePipeTakesAtOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text(1 << 20, 'x');
  // Steps of 4093 shift the letter by 11 (a, l, w), so a misplaced piece shows up.
  for (size_t i = 0; i < text.size(); i += 4093) text[i] = char('a' + i % 26);
  std::string got;
  // Reading must overlap the write: with nobody draining the full pipe, WriteAll would block
  // forever.
  std::thread reader([&] { got = readAll(fds[0]); });
  EXPECT_TRUE(WriteAll(fds[1], text));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, text);
}

TEST(SendAll, DeliversAllAndReportsAPeerThatLeftWithoutSigpipe) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  std::string text(1 << 20, 'y');
  std::string got;
  std::thread reader([&] { got = readAll(fds[1]); });
  EXPECT_TRUE(SendAll(fds[0], text));
  ::shutdown(fds[0], SHUT_WR);
  reader.join();
  EXPECT_EQ(got, text);

  ::close(fds[1]);
  errno = 0;
  EXPECT_FALSE(SendAll(fds[0], "after the peer left"));  // SIGPIPE would end the test here
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[0]);
}

}  // namespace
}  // namespace cliframe
