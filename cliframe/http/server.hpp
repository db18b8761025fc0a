// Serve: an HTTP/1.1 server on a Listener.
//
// Each connection is served on a thread of its own, "http-conn", request
// after request (keep-alive). At most a set number of connections are
// served at once. A connection holds its place only while it makes
// progress, so that a few slow or silent clients cannot lock everyone out:
// it is ended when its request's header block is not whole within the
// header bound of its first byte (a new connection's first byte must come
// within that bound too), when its body brings no byte for the body bound,
// when it waits longer than the idle bound for its next request, and when
// its client takes no byte of an answer for the write bound. These are
// bounds on progress, not on length: a handler that waits (a 30-second
// profile) is never cut off, and an answer streamed for minutes goes on as
// long as the client reads it. A request cut off in its header or body
// gets 408 when the socket takes it.
//
// A new connection that finds every place taken waits for one, first come
// first served, for at most the place bound, and then gets 503; so do
// those that come when twice as many wait as there are places, at once.
// While one waits, the answers going out say "Connection: close" and their
// connections end after them, and connections idle between requests (they
// have carried one, nothing of the next is read) for 100 ms end; a connection
// that has not yet carried a request, or is in the middle of one, is never
// ended to make room. A connection that comes when the process has no
// descriptor left is answered 503 and closed. A thread whose connection
// ended takes the next. Nothing here holds up the process's exit.
//
// A request's header block (request line included) may hold kMaxHeaderBytes
// and its body kMaxBody; the body is read whole before the handler runs.
// A request that is malformed gets 400, a larger header block (or a chunk
// line or trailer of a chunked body larger than that) 431, a larger body
// 413, and its connection is closed; other connections go on. Empty lines
// before a request line are skipped; a version other than HTTP/1.x gets
// 505. A body framed otherwise than by one Content-Length or by chunked
// alone (another transfer coding, both, chunked in HTTP/1.0) gets 400, since
// this server could not tell where it ends as the client meant.
//
// All connections together hold at most kMaxBufferedRequestBytes of
// requests; a request that would need more gets 503 and its connection is
// closed. An exception raised while serving a connection (by the handler,
// or for want of memory) is reported once through runtime::ReportFailure
// under "http-conn"; the client gets 500 if it had nothing of the answer
// yet, and its connection is closed.
//
// The handler's writes reach the client as they are made: chunked unless
// the handler set Content-Length (then as they are); an HTTP/1.0 client
// gets the body up to the close of the connection. A handler that writes
// nothing gets "Content-Length: 0". A handler cannot break the framing of
// the answers: a write past its Content-Length fails, what fits goes out,
// and the connection is closed after the answer, as it is after a body
// shorter than its length. A header field whose name is no token, or whose
// value holds a control byte (other than a tab), is refused: the answer is
// 500 and closes the connection, and the fault is reported once through
// runtime::ReportFailure under "http-conn".
// Request::ClientGone is requested when the client closes the connection
// while the handler runs (see internal/hangup_watch.hpp). While an
// execution trace runs, each request is recorded in it as a complete event
// "METHOD path" (category "http") with its method, path and status.
#pragma once

#include <chrono>
#include <cstddef>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/http/handler.hpp"
#include "cliframe/http/listener.hpp"

namespace cliframe::http {

// The largest header block a request may have.
inline constexpr size_t kMaxHeaderBytes = 1 << 20;

// The most request bytes (read buffers and bodies) the server holds at
// once, across all its connections.
inline constexpr size_t kMaxBufferedRequestBytes = 64 << 20;

// The progress bounds of a connection (see above).
inline constexpr Duration kHeaderBound = std::chrono::seconds(10);  // header block whole, from its first byte
inline constexpr Duration kBodyBound = std::chrono::seconds(10);    // no byte of a body
inline constexpr Duration kIdleBound = std::chrono::seconds(60);    // waiting for the next request
inline constexpr Duration kWriteBound = std::chrono::seconds(10);   // the client takes no byte of an answer
// How long a new connection waits for a place before it gets 503.
inline constexpr Duration kPlaceBound = std::chrono::seconds(15);

// How many connections Serve serves at once unless told: a quarter of the
// process's descriptor limit (RLIMIT_NOFILE), at least 16 and at most 1024.
size_t DefaultMaxConnections();

// The settings of one server; the defaults are the constants above.
struct ServeOptions {
  size_t MaxConnections = 0;  // 0: DefaultMaxConnections()
  Duration HeaderBound = kHeaderBound;
  Duration BodyBound = kBodyBound;
  Duration IdleBound = kIdleBound;
  Duration WriteBound = kWriteBound;
  Duration PlaceBound = kPlaceBound;
};

// Accepts connections on listener and serves every request with handler,
// as options say, until accepting fails for good; then returns that error
// ("accept tcp ADDR: ..."). Connections already open go on being served.
Error Serve(Listener& listener, Handler handler, const ServeOptions& options = {});

}  // namespace cliframe::http
