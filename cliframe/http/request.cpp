#include "cliframe/http/request.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "cliframe/base/text.hpp"
#include "cliframe/http/internal/fold.hpp"
#include "cliframe/http/internal/url.hpp"
#include "cliframe/http/percent_coding.hpp"

namespace cliframe::http {
namespace {

// The media type of a Content-Type value, without its parameters and blanks.
std::string_view mediaType(std::string_view contentType) {
  contentType = contentType.substr(0, contentType.find(';'));
  while (!contentType.empty() && (contentType.front() == ' ' || contentType.front() == '\t')) contentType.remove_prefix(1);
  while (!contentType.empty() && (contentType.back() == ' ' || contentType.back() == '\t')) contentType.remove_suffix(1);
  return contentType;
}

bool hasFormBody(const Request& r) {
  if (r.Method != "POST" && r.Method != "PUT" && r.Method != "PATCH") return false;
  return internal::EqualFold(mediaType(r.Headers.Get("Content-Type")), "application/x-www-form-urlencoded");
}

// The "/path?query" part of a target; an absolute target ("http://host..."
// or "https://host...") loses its scheme and host, and gets "/" when it has
// no path.
std::string originForm(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() < scheme.size() || !internal::EqualFold(target.substr(0, scheme.size()), scheme)) continue;
    std::string_view rest = target.substr(scheme.size());
    size_t end = rest.find_first_of("/?");
    if (end == std::string_view::npos) return "/";
    // Appended, not "/" + ...: GCC 12 warns falsely (-Wrestrict) about that.
    std::string origin = rest[end] == '/' ? "" : "/";
    origin += rest.substr(end);
    return origin;
  }
  return std::string(target);
}

}  // namespace

Error Request::ParseForm() {
  if (formRead_) return formError_;
  formRead_ = true;
  if (hasFormBody(*this)) {
    Result<std::string> body = ReadAll(*Body, kMaxFormBody);
    formError_ = body.ok() ? internal::ParseQuery(*body, &form_) : body.error();
  }
  Error queryError = internal::ParseQuery(RawQuery, &form_);
  if (!formError_) formError_ = queryError;
  return formError_;
}

std::string Request::FormValue(std::string_view name) {
  (void)ParseForm();  // faults in the form are ParseForm's to report; the values read count here
  for (const auto& [key, value] : form_) {
    if (key == name) return value;
  }
  return std::string();
}

bool Request::WaitFor(Duration d) const {
  if (ClientGone.stop_requested()) return false;
  if (d <= Duration::zero()) return true;
  // Guards nothing and is never shared: the wait needs a lock, and this
  // one is the caller's alone, so it is a plain one that nobody contends.
  std::mutex mutex;
  std::condition_variable_any wakeup;
  std::unique_lock lock(mutex);
  auto now = std::chrono::steady_clock::now();
  auto never = [] { return false; };
  // A wait beyond the clock's range has no deadline.
  if (d >= std::chrono::steady_clock::time_point::max() - now) {
    wakeup.wait(lock, ClientGone, never);
  } else {
    wakeup.wait_until(lock, ClientGone, now + d, never);
  }
  return !ClientGone.stop_requested();
}

Error NewRequest(std::string_view method, std::string_view target, Request* out) {
  if (method.empty()) return NewError("missing request method");
  const std::string origin = originForm(target);
  if (origin.empty() || origin.front() != '/') return NewError("invalid request target " + Quote(target));
  size_t question = origin.find('?');
  std::string path;
  if (!PercentDecode(std::string_view(origin).substr(0, question), false, &path)) {
    return NewError("invalid escape in request path " + Quote(target));
  }
  Request r;
  r.Method = std::string(method);
  r.Path = std::move(path);
  if (question != std::string::npos) r.RawQuery = origin.substr(question + 1);
  *out = std::move(r);
  return Error();
}

}  // namespace cliframe::http
