// Request: one HTTP request as a handler sees it. A server fills it from
// the wire; NewRequest builds one in-process, for tests and embedding.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/http/header.hpp"
#include "cliframe/http/reader.hpp"

namespace cliframe::http {

// The largest form-encoded body ParseForm reads.
inline constexpr size_t kMaxFormBody = 10 << 20;

// The largest body a server reads for one request; a larger one gets 413.
inline constexpr size_t kMaxBody = kMaxFormBody;

class Request {
 public:
  std::string Method;             // "GET", "POST", ... as sent
  std::string Path;               // the target's path, percent-decoded
  std::string RawQuery;           // the target's query, after '?', not decoded
  Header Headers;                 // the request's header fields
  std::unique_ptr<Reader> Body = StringReader("");  // the body; empty when there is none
  std::stop_token ClientGone;     // requested once the client has gone away
  Duration WriteTimeout{};        // the serving server's write time-out; zero for none

  // The first value of name among the form values: those of a form-encoded
  // body of a POST, PUT or PATCH request first, then those of the query;
  // empty when there is none. Reads the body on the first call; faults in
  // the form are ignored here (ParseForm reports them).
  std::string FormValue(std::string_view name);

  // Reads the form values once: from the body when the method is POST, PUT
  // or PATCH and Content-Type is application/x-www-form-urlencoded (at most
  // kMaxFormBody bytes; a larger body gives no values), then from the
  // query. Returns the first fault (a body that fails to read or is too
  // large, a malformed escape) on this and later calls; the values that
  // could be read are kept either way.
  Error ParseForm();

  // Waits for d, or until the client has gone, whichever comes first.
  // Returns false when the client went away first (also before the call),
  // true when the time passed. A request nobody can cancel waits the full
  // time; a non-positive d returns at once.
  bool WaitFor(Duration d) const;

 private:
  bool formRead_ = false;
  Error formError_;
  std::vector<std::pair<std::string, std::string>> form_;
};

// Builds a request for method and target as they stand in a request line:
// "/path?query" or an absolute "http://host/path?query". The body is empty,
// the header has no fields and nothing cancels ClientGone; set them on
// *out afterwards as needed. Fails, leaving *out alone, for an empty
// method, a target of another form, or a malformed %-escape in the path.
Error NewRequest(std::string_view method, std::string_view target, Request* out);

}  // namespace cliframe::http
