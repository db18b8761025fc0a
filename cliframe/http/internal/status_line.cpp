/*
 * Builds the status line with snprintf around a phrase looked up in Beast's table, which serves
 * both functions.
 */
#include "cliframe/http/internal/status_line.hpp"

#include <ostream>  // Beast's status header uses std::ostream without including it

#include <boost/beast/http/status.hpp>
#include <algorithm>
#include <cstdio>

namespace cliframe::http::internal {

std::string_view ReasonPhrase(int status) noexcept {
  boost::beast::string_view text = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  // Beast gives this text for a code it does not know; it must not reach the client as a phrase.
  if (text == "<unknown-status>") return {};
  return {text.data(), text.size()};
}

size_t FormatStatusLine(char* out, size_t size, int version, int status) noexcept {
  std::string_view reason = ReasonPhrase(status);
  int n = std::snprintf(out, size, "HTTP/1.%d %d %.*s\r\n", version >= 11 ? 1 : 0, status,
                        static_cast<int>(reason.size()), reason.data());
  if (n < 0 || size == 0) return 0;
  // snprintf returns the uncut length, so a size of 10 yields 9 here.
  return std::min(static_cast<size_t>(n), size - 1);
}

}  // namespace cliframe::http::internal
