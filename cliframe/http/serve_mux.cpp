/*
 * Routes requests to handlers registered under path patterns: an exact match wins, then the
 * longest pattern ending in "/" that begins the path. ServeHTTP first redirects a path that is not
 * in clean form, or that lacks only the final slash of a registered subtree. mutex_ guards the
 * table; handlers run after it is released.
 */
#include "cliframe/http/serve_mux.hpp"

#include "cliframe/base/text.hpp"
#include "cliframe/http/internal/url.hpp"
#include "cliframe/runtime/labels.hpp"

namespace cliframe::http {
namespace {

// path is in decoded form and so is escaped again, while RawQuery was never decoded and is
// appended as it came.
void redirect(ResponseWriter& w, const Request& r, std::string_view path) {
  std::string location = internal::EscapePath(path);
  if (!r.RawQuery.empty()) location += "?" + r.RawQuery;
  w.Headers().Set("Location", location);
  w.WriteHeader(301);
}

void notFound(ResponseWriter& w) {
  w.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  w.Headers().Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(404);
  // Nothing more can be told to a client that went away; the writer keeps
  // the failure for the connection that owns it.
  (void)w.Write("404 page not found\n");
}

}  // namespace

Error ServeMux::Handle(std::string pattern, Handler handler) {
  if (pattern.empty() || pattern.front() != '/') {
    return NewError("invalid pattern " + Quote(pattern) + ": a pattern begins with /");
  }
  if (!handler) return NewError("missing handler for pattern " + pattern);
  auto entry = std::make_shared<const Handler>(std::move(handler));
  bool added = false;
  {
    runtime::LockGuard lock(mutex_);
    // try_emplace leaves an existing entry alone, so the first registration of a pattern stays in
    // force.
    added = entries_.try_emplace(pattern, std::move(entry)).second;
  }
  if (!added) return NewError("multiple registrations for pattern " + pattern);
  return Error();
}

// The caller must hold mutex_ while it uses the iterator. For "/a/b/c" the lookups are "/a/b/c",
// "/a/b/", "/a/" and "/".
ServeMux::Entries::const_iterator ServeMux::match(std::string_view path) const {
  if (auto it = entries_.find(path); it != entries_.end()) return it;
  // The subtrees holding path, longest first: its prefixes that end in "/".
  for (size_t end = path.size(); end > 0; --end) {
    if (path[end - 1] != '/') continue;
    if (auto it = entries_.find(path.substr(0, end)); it != entries_.end()) return it;
  }
  return entries_.end();
}

void ServeMux::ServeHTTP(ResponseWriter& w, Request& r) const {
  const std::string clean = internal::CleanPath(r.Path);
  const std::string subtree = clean + "/";
  std::shared_ptr<const Handler> handler;
  std::string pattern;
  bool toSubtree = false;
  {
    runtime::SharedLockGuard lock(mutex_);
    // With only "/debug/" registered, "/debug" is redirected there; registering "/debug" as well
    // makes it an exact match instead.
    toSubtree = clean.back() != '/' && !entries_.contains(clean) && entries_.contains(subtree);
    if (!toSubtree && clean == r.Path) {
      if (auto entry = match(clean); entry != entries_.end()) {
        pattern = entry->first;
        // Sharing ownership keeps the handler alive once the lock is gone.
        handler = entry->second;
      }
    }
  }
  // Tested before the clean-path redirect, so a path needing both corrections gets them in one
  // round trip.
  if (toSubtree) return redirect(w, r, subtree);
  if (clean != r.Path) return redirect(w, r, clean);
  if (!handler) return notFound(w);
  runtime::Labels route({{"http.route", pattern}});
  (*handler)(w, r);
}

}  // namespace cliframe::http
