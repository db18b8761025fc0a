// Do not depend on directly: what the server settles about a request line
// before the parser reads it. A client may send empty lines before a
// request (some do after a body), which are skipped; and the parser knows
// only HTTP/1.0 and HTTP/1.1, so another major version is refused here
// (505) and a later minor version of 1 is read as 1.1.
#pragma once

#include <cstddef>
#include <span>

namespace cliframe::http::internal {

enum class RequestLineVerdict {
  needMore,            // no whole line yet: read more and ask again
  parse,               // the line is there for the parser (which may still refuse it)
  unsupportedVersion,  // a version whose major number is not 1
};

// Looks at the bytes a connection has read at the start of a request.
// Sets *skip to the length of the empty lines (CRLF or LF) before the
// request line, which the caller drops. A version "HTTP/1.n" with n > 1
// is rewritten in place to "HTTP/1.1". Never fails.
RequestLineVerdict ScreenRequestLine(std::span<char> bytes, size_t* skip);

}  // namespace cliframe::http::internal
