// ServeMux: sends each request to the handler registered for its path.
//
// A pattern names a fixed path ("/debug/pprof/cmdline", matched exactly)
// or, ending in "/", a subtree ("/debug/pprof/", matched by every path
// below it); the longest matching pattern wins. Paths are cleaned first, so
// "..", "." and doubled slashes cannot reach outside a subtree: a request
// for an unclean path is redirected to the clean one. A subtree's path
// without the closing slash is redirected to the subtree, unless it is a
// pattern of its own. Every other path gets "404 page not found".
#pragma once

#include <map>
#include <memory>
#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/http/handler.hpp"
#include "cliframe/runtime/shared_mutex.hpp"

namespace cliframe::http {

class ServeMux {
 public:
  ServeMux() = default;
  ServeMux(const ServeMux&) = delete;
  ServeMux& operator=(const ServeMux&) = delete;

  // Registers handler for pattern. Fails, registering nothing, for a
  // pattern that is empty or does not begin with "/", for an empty
  // handler, and for a pattern registered before (the error names it).
  // Thread-safe, also while requests are served.
  Error Handle(std::string pattern, Handler handler) CLIFRAME_EXCLUDES(mutex_);

  // Serves r: with the handler of the longest matching pattern, which runs
  // with the label "http.route" set to that pattern on its thread
  // (runtime/labels.hpp: a CPU profile's samples of the request carry it;
  // never the request's own path, which a client chooses); with a 301
  // redirect (Location keeps the query) to the clean path or to the
  // subtree's root; otherwise with status 404, "404 page not found\n" as
  // "text/plain; charset=utf-8" and "X-Content-Type-Options: nosniff".
  // Thread-safe; the handler runs outside the mux's lock.
  void ServeHTTP(ResponseWriter& w, Request& r) const CLIFRAME_EXCLUDES(mutex_);

 private:
  using Entries = std::map<std::string, std::shared_ptr<const Handler>, std::less<>>;

  // The entry of the longest pattern matching the clean path; end() for none.
  Entries::const_iterator match(std::string_view path) const CLIFRAME_REQUIRES_SHARED(mutex_);

  mutable runtime::SharedMutex mutex_;
  Entries entries_ CLIFRAME_GUARDED_BY(mutex_);
};

}  // namespace cliframe::http
