#include "cliframe/http/internal/framing.hpp"

#include <string>

namespace cliframe::http::internal {
namespace {

// The handler's Content-Length as a count, or -1 when it is no plain
// decimal number small enough to hold.
int64_t declaredLength(std::string_view text) {
  if (text.empty() || text.size() >= 19 || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  return std::stoll(std::string(text));
}

}  // namespace

bool StatusAllowsBody(int status) { return status >= 200 && status != 204 && status != 304; }

Framing FrameResponse(const Exchange& x, int status, std::string_view contentLength, bool bodyEnded) {
  Framing f;
  f.keepAlive = x.keepAlive;
  f.bodyAllowed = StatusAllowsBody(status) && !x.head;
  f.declared = declaredLength(contentLength);
  f.handlerLength = f.declared >= 0;
  if (!StatusAllowsBody(status)) {
    f.declared = -1;
  } else if (f.declared >= 0) {
    if (x.head) f.declared = -1;
  } else if (bodyEnded) {
    f.lengthField = "Content-Length: 0\r\n";
  } else if (x.head) {
    // The length of a body that is not sent is not known: say nothing.
  } else if (x.version >= 11) {
    f.lengthField = "Transfer-Encoding: chunked\r\n";
    f.chunked = true;
  } else {
    f.keepAlive = false;  // the body ends where the connection does
  }
  if (!f.keepAlive) {
    f.connectionField = "Connection: close\r\n";
  } else if (x.version < 11) {
    f.connectionField = "Connection: keep-alive\r\n";
  }
  return f;
}

}  // namespace cliframe::http::internal
