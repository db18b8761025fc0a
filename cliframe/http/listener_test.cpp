/*
 * Opens real sockets through Listen and checks the address a Listener reports and the text of its
 * failures. Tests that need a free port ask for port 0 and read the number back from Addr(), and a
 * listener stays open in a local for as long as its port has to count as taken. What depends on
 * the machine, IPv6 loopback and the right to bind port 1, is left out where it does not apply and
 * does not fail the test.
 */
#include "cliframe/http/listener.hpp"

#include <gtest/gtest.h>

namespace cliframe::http {
namespace {

TEST(Listen, PortZeroGetsAPortOfTheSystemsChoosing) {
  Result<std::unique_ptr<Listener>> listener = Listen("tcp", "127.0.0.1:0");
  ASSERT_TRUE(listener.ok()) << listener.error().message();
  EXPECT_TRUE((*listener)->Addr().starts_with("127.0.0.1:"));
  EXPECT_NE((*listener)->Addr(), "127.0.0.1:0");
  // Only where the machine has IPv6 loopback.
  Result<std::unique_ptr<Listener>> v6 = Listen("tcp6", "[::1]:0");
  if (v6.ok()) {
    EXPECT_TRUE((*v6)->Addr().starts_with("[::1]:")) << (*v6)->Addr();
  }
}

TEST(Listen, FailuresNameTheAddressAndTheReason) {
  Result<std::unique_ptr<Listener>> taken = Listen("tcp", "127.0.0.1:0");
  ASSERT_TRUE(taken.ok());
  // taken has to live through the loop below: its open socket is what makes the first case fail.
  const std::string inUse = (*taken)->Addr();
  struct Case {
    std::string network, address, message;
  } cases[] = {
      {"tcp", inUse, "listen tcp " + inUse + ": bind: address already in use"},
      {"tcp", "127.0.0.1:99999", "listen tcp 127.0.0.1:99999: invalid port 99999"},
      {"tcp", "127.0.0.1:", "listen tcp 127.0.0.1:: invalid port "},
      {"tcp", "localhost", "listen tcp localhost: missing port in address"},
      {"tcp", "::1:80", "listen tcp ::1:80: too many colons in address"},
      {"tcp", "[::1:80", "listen tcp [::1:80: missing ']' in address"},
      {"tcp", "127.0.0.1:nosuchservice", "listen tcp 127.0.0.1:nosuchservice: unknown port nosuchservice"},
      {"udp", "127.0.0.1:0", "listen udp: unknown network"},
  };
  // Messages are compared whole, so the blank that ends "invalid port " for an empty port counts
  // too. The udp case is the one whose message leaves out the address.
  for (const Case& c : cases) EXPECT_EQ(Listen(c.network, c.address).error().message(), c.message) << c.address;
}

TEST(Listen, AHostThatDoesNotResolveSaysSo) {
  // The top-level name .invalid is reserved and does not resolve. Only the start of the message is
  // compared, because the reason after it comes from the system's resolver.
  std::string message = Listen("tcp", "nosuch.invalid:6061").error().message();
  EXPECT_TRUE(message.starts_with("listen tcp nosuch.invalid:6061: lookup nosuch.invalid: ")) << message;
}

TEST(Listen, APrivilegedPortIsRefusedToOthers) {
  // Root, a user with CAP_NET_BIND_SERVICE and every user of a system whose
  // unprivileged ports start low (containers often) may bind it.
  Result<std::unique_ptr<Listener>> listener = Listen("tcp", "127.0.0.1:1");
  if (listener.ok()) GTEST_SKIP() << "this user may bind port 1";
  EXPECT_EQ(listener.error().message(), "listen tcp 127.0.0.1:1: bind: permission denied");
}

TEST(Listen, TheWildcardListensOnLoopbackToo) {
  for (std::string address : {":0", "0.0.0.0:0", "[::]:0"}) {
    Result<std::unique_ptr<Listener>> listener = Listen("tcp", address);
    ASSERT_TRUE(listener.ok()) << address << ": " << listener.error().message();
    // The last colon is the one before the port, also where the host has colons of its own:
    // "[::]:4711" gives "4711".
    std::string port = (*listener)->Addr().substr((*listener)->Addr().rfind(':') + 1);
    // The port is taken on 127.0.0.1 as well.
    EXPECT_FALSE(Listen("tcp", "127.0.0.1:" + port).ok()) << address;
  }
}

}  // namespace
}  // namespace cliframe::http
