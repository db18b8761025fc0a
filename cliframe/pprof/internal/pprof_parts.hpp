// Do not depend on directly: what the profiling endpoints share: the
// handler of one named profile, the error answer, and the wait of the
// endpoints that record over a period, with its check against the
// server's write time-out.
#pragma once

#include <string>
#include <string_view>

#include "cliframe/base/duration.hpp"
#include "cliframe/http/request.hpp"
#include "cliframe/http/response_writer.hpp"

namespace cliframe::pprof::internal {

// Serves the named profile it holds, at the level of the "debug" form
// value ("gc" > 0 collects garbage first for "heap"); 404 "Unknown
// profile" for a name no profile bears.
struct ProfileHandler {
  std::string name;
  void ServeHTTP(http::ResponseWriter& w, http::Request& r) const;
};

// Answers with status and text plus a newline as plain text, with
// "X-Go-Pprof: 1" and without "Content-Disposition".
void serveError(http::ResponseWriter& w, int status, std::string_view text);

// Waits for d, or until r's client has closed its connection, whichever
// comes first.
void sleep(const http::Request& r, Duration d);

// Whether r came through a server with a non-zero write time-out that
// seconds reaches; never for a request without one (ours have none).
bool durationExceedsWriteTimeout(const http::Request& r, double seconds);

}  // namespace cliframe::pprof::internal
