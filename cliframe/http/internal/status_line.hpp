// Do not depend on directly: the first line of an answer, written once for
// the answers of handlers and for the server's own refusals.
#pragma once

#include <cstddef>
#include <string_view>

namespace cliframe::http::internal {

// The reason phrase of status ("Service Unavailable"); empty for a status
// that has none. Allocates nothing.
std::string_view ReasonPhrase(int status) noexcept;

// Writes "HTTP/1.1 503 Service Unavailable\r\n" (HTTP/1.0 when version,
// as 10 or 11, is below 11; no phrase after the code when status has none)
// into out, cut at size bytes. Returns its length. Allocates nothing.
size_t FormatStatusLine(char* out, size_t size, int version, int status) noexcept;

}  // namespace cliframe::http::internal
