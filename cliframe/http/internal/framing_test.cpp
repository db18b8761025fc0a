/*
 * Checks FrameResponse as a pure function, with no socket or handler involved. The first test runs
 * a table of requests, statuses and lengths through one loop and compares the framing and the
 * header text the server would add. The second looks at handlerLength alone, which the table does
 * not compare.
 */
#include "cliframe/http/internal/framing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cliframe::http::internal {
namespace {

TEST(FrameResponse, EndsEachBodyWhereTheClientWillLookForItsEnd) {
  // In the order version, head, keepAlive: keep10 is an HTTP/1.0 client that lets the connection
  // go on, get10 one that does not.
  constexpr Exchange get11{11, false, true}, head11{11, true, true}, close11{11, false, false};
  constexpr Exchange get10{10, false, false}, keep10{10, false, true}, head10{10, true, true};
  struct Case {
    const char* what;
    Exchange x;
    int status;
    std::string_view contentLength;
    bool bodyEnded;
    // What comes out.
    bool bodyAllowed;
    // Stays -1 for HEAD even when the handler's length counts: with "7" there is no body to fill
    // it.
    int64_t declared;
    bool chunked;
    // Can be false though the client allows reuse: for keep10 with no length and an unfinished
    // body, only the close marks the end.
    bool keepAlive;
    // The length field followed by the connection field, server additions only, so a handler
    // length of "5" to get11 leaves it empty.
    std::string fields;
  } cases[] = {
      {"a length the handler set", get11, 200, "5", false, true, 5, false, true, ""},
      {"the longest length that counts", get11, 200, "999999999999999999", false, true, 999999999999999999, false, true, ""},
      {"a body of unknown length to 1.1", get11, 200, "", false, true, -1, true, true, "Transfer-Encoding: chunked\r\n"},
      {"a length too long to count", get11, 200, "1000000000000000000", false, true, -1, true, true,
       "Transfer-Encoding: chunked\r\n"},
      {"a length that is no number", get11, 200, "-1", false, true, -1, true, true, "Transfer-Encoding: chunked\r\n"},
      {"a handler that wrote nothing", get11, 200, "", true, true, -1, false, true, "Content-Length: 0\r\n"},
      {"a body of unknown length to 1.0", keep10, 200, "", false, true, -1, false, false, "Connection: close\r\n"},
      {"a length to a 1.0 client that keeps", keep10, 200, "3", false, true, 3, false, true, "Connection: keep-alive\r\n"},
      {"a 1.0 client that does not keep", get10, 200, "3", false, true, 3, false, false, "Connection: close\r\n"},
      {"a 1.1 client that closes", close11, 200, "", true, true, -1, false, false,
       "Content-Length: 0\r\nConnection: close\r\n"},
      {"HEAD with a length", head11, 200, "7", false, false, -1, false, true, ""},
      {"HEAD of unknown length", head11, 200, "", false, false, -1, false, true, ""},
      {"HEAD, the handler done", head11, 200, "", true, false, -1, false, true, "Content-Length: 0\r\n"},
      {"HEAD to 1.0", head10, 200, "", false, false, -1, false, true, "Connection: keep-alive\r\n"},
      {"204 with a length", get11, 204, "5", false, false, -1, false, true, ""},
      {"304 to 1.0", keep10, 304, "", false, false, -1, false, true, "Connection: keep-alive\r\n"},
      {"1xx", get11, 101, "", true, false, -1, false, true, ""},
      {"an error status of unknown length", get11, 500, "", false, true, -1, true, true, "Transfer-Encoding: chunked\r\n"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the expectations below.
    SCOPED_TRACE(c.what);
    Framing f = FrameResponse(c.x, c.status, c.contentLength, c.bodyEnded);
    EXPECT_EQ(f.bodyAllowed, c.bodyAllowed);
    EXPECT_EQ(f.declared, c.declared);
    EXPECT_EQ(f.chunked, c.chunked);
    EXPECT_EQ(f.keepAlive, c.keepAlive);
    EXPECT_EQ(std::string(f.lengthField) + std::string(f.connectionField), c.fields);
  }
}

TEST(FrameResponse, SendsTheHandlersLengthOnlyWhenItCounts) {
  constexpr Exchange get11{11, false, true}, head11{11, true, true};
  EXPECT_TRUE(FrameResponse(get11, 200, "5", false).handlerLength);
  EXPECT_TRUE(FrameResponse(head11, 200, "7", false).handlerLength);  // a HEAD answer tells the length it would send
  EXPECT_FALSE(FrameResponse(get11, 200, "", false).handlerLength);
  EXPECT_FALSE(FrameResponse(get11, 200, "abc", false).handlerLength);
  // Nineteen digits are refused by their count before conversion, so std::stoll never meets a
  // value beyond int64_t; this one would in fact have fitted.
  EXPECT_FALSE(FrameResponse(get11, 200, "1000000000000000000", false).handlerLength);
}

}  // namespace
}  // namespace cliframe::http::internal
