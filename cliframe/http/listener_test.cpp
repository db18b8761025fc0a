#include "cliframe/http/listener.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace cliframe::http {
namespace {

TEST(Listen, PortZeroGetsAPortOfTheSystemsChoosing) {
  std::unique_ptr<Listener> listener;
  ASSERT_FALSE(Listen("tcp", "127.0.0.1:0", &listener));
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(listener->Addr().starts_with("127.0.0.1:"));
  EXPECT_NE(listener->Addr(), "127.0.0.1:0");
  std::unique_ptr<Listener> v6;
  // Only where the machine has IPv6 loopback.
  if (!Listen("tcp6", "[::1]:0", &v6)) {
    EXPECT_TRUE(v6->Addr().starts_with("[::1]:")) << v6->Addr();
  }
}

TEST(Listen, FailuresNameTheAddressAndTheReason) {
  std::unique_ptr<Listener> taken;
  ASSERT_FALSE(Listen("tcp", "127.0.0.1:0", &taken));
  const std::string inUse = taken->Addr();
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
  for (const Case& c : cases) {
    std::unique_ptr<Listener> listener;
    Error err = Listen(c.network, c.address, &listener);
    EXPECT_EQ(err.message(), c.message) << c.address;
    EXPECT_EQ(listener, nullptr);
  }
}

TEST(Listen, AHostThatDoesNotResolveSaysSo) {
  std::unique_ptr<Listener> listener;
  Error err = Listen("tcp", "nosuch.invalid:6061", &listener);
  EXPECT_TRUE(err.message().starts_with("listen tcp nosuch.invalid:6061: lookup nosuch.invalid: ")) << err.message();
}

TEST(Listen, APrivilegedPortIsRefusedToOthers) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may bind any port";
  std::unique_ptr<Listener> listener;
  Error err = Listen("tcp", "127.0.0.1:1", &listener);
  EXPECT_EQ(err.message(), "listen tcp 127.0.0.1:1: bind: permission denied");
}

TEST(Listen, TheWildcardListensOnLoopbackToo) {
  for (std::string address : {":0", "0.0.0.0:0", "[::]:0"}) {
    std::unique_ptr<Listener> listener;
    ASSERT_FALSE(Listen("tcp", address, &listener)) << address;
    std::string port = listener->Addr().substr(listener->Addr().rfind(':') + 1);
    std::unique_ptr<Listener> again;
    // The port is taken on 127.0.0.1 as well.
    EXPECT_TRUE(Listen("tcp", "127.0.0.1:" + port, &again)) << address;
  }
}

}  // namespace
}  // namespace cliframe::http
