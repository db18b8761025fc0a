#include "cliframe/pprof/internal/pprof_parts.hpp"

#include <chrono>

namespace cliframe::pprof::internal {

void serveError(http::ResponseWriter& w, int status, std::string_view text) {
  w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  w.Headers().Set("X-Go-Pprof", "1");
  w.Headers().Del("Content-Disposition");
  w.WriteHeader(status);
  (void)w.Write(std::string(text) + "\n");  // the client may be gone; nothing to tell it then
}

void sleep(const http::Request& r, Duration d) { (void)r.WaitFor(d); }  // either way the wait is over

bool durationExceedsWriteTimeout(const http::Request& r, double seconds) {
  if (r.WriteTimeout <= Duration::zero()) return false;
  return seconds >= std::chrono::duration<double>(r.WriteTimeout).count();
}

}  // namespace cliframe::pprof::internal
