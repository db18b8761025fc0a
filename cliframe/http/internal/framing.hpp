// Do not depend on directly: how the server frames the answer to one
// request on the wire: whether body bytes go out, how the client learns
// where the body ends (a length, chunks, or the connection's close), and
// whether the connection serves another request after it.
#pragma once

#include <cstdint>
#include <string_view>

namespace cliframe::http::internal {

// Whether a response with this status may carry a body: not 1xx, 204 or 304.
bool StatusAllowsBody(int status);

// What a connection knows about the request it answers.
struct Exchange {
  int version = 11;       // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool head = false;      // a HEAD request: no body goes out
  bool keepAlive = true;  // the client lets the connection serve another request
};

// The framing of one response.
struct Framing {
  bool bodyAllowed = true;  // body bytes go out at all
  int64_t declared = -1;    // the length the body must fill (the handler's Content-Length); -1 when none counts
  bool chunked = false;     // the body goes out in chunks, ended by a last empty one
  bool keepAlive = true;    // the connection may serve another request
  bool handlerLength = false;  // the handler's Content-Length goes out: it set one that counts
  std::string_view lengthField;      // the length field the server adds, with its CRLF, or ""
  std::string_view connectionField;  // the Connection field the server adds, with its CRLF, or ""
};

// Frames the answer with status to the request x, given the handler's
// Content-Length (empty when it set none; a value that is not 0 to 18
// decimal digits counts as none) and whether the handler returned before
// any of the body went out (bodyEnded: the body is empty). A length that
// does not count never goes out, so that no answer carries both a length
// and chunks. A body of
// unknown length goes out in chunks to an HTTP/1.1 client and up to the
// connection's close to an HTTP/1.0 one. Never fails.
Framing FrameResponse(const Exchange& x, int status, std::string_view contentLength, bool bodyEnded);

}  // namespace cliframe::http::internal
