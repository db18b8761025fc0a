// Handler: what serves a request. Any function or lambda taking the
// response writer and the request is one; HandlerOf adapts an object with
// a ServeHTTP operation.
//
//   mux.Handle("/hello", [](ResponseWriter& w, Request&) { w.Write("hello\n"); });
//   mux.Handle("/debug/pprof/heap", HandlerOf(profileHandler{"heap"}));
#pragma once

#include <functional>
#include <memory>

#include "cliframe/http/request.hpp"
#include "cliframe/http/response_writer.hpp"

namespace cliframe::http {

// Serves one request; a server calls handlers from many threads at once.
using Handler = std::function<void(ResponseWriter&, Request&)>;

// Types with ServeHTTP(ResponseWriter&, Request&).
template <class T>
concept ServesHTTP = requires(T& t, ResponseWriter& w, Request& r) { t.ServeHTTP(w, r); };

// A Handler that calls ServeHTTP of its own copy of object.
template <ServesHTTP T>
Handler HandlerOf(T object) {
  return [object = std::move(object)](ResponseWriter& w, Request& r) mutable { object.ServeHTTP(w, r); };
}

// A Handler that calls ServeHTTP of the shared object; empty for null.
template <ServesHTTP T>
Handler HandlerOf(std::shared_ptr<T> object) {
  if (!object) return Handler();
  return [object = std::move(object)](ResponseWriter& w, Request& r) { object->ServeHTTP(w, r); };
}

}  // namespace cliframe::http
