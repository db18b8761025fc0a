// Serve: an HTTP/1.1 server on a Listener.
//
// Each connection is served on a thread of its own, "http-conn", request
// after request (keep-alive), with no read or write time-out, so a
// profile that takes minutes is never cut off. At most a set number of
// connections are served at once. When a new one comes with every place
// taken, the connection that has been idle longest (waiting for its next
// request, with nothing of it read) is closed to make room, as HTTP/1.1
// allows for any idle persistent connection; one in the middle of a
// request, or whose handler runs, keeps its place. A new connection that
// finds none idle, or that comes when the process has no descriptor left,
// is answered 503 and closed. A thread whose connection ended waits for
// the next one. Nothing here holds up the process's exit.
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
// the handler set Content-Length (then as they are, and writes past the
// length fail); an HTTP/1.0 client gets the body up to the close of the
// connection. A handler that writes nothing gets "Content-Length: 0".
// Request::ClientGone is requested when the client closes the connection
// while the handler runs (see internal/hangup_watch.hpp). While an
// execution trace runs, each request is recorded in it as a complete event
// "METHOD path" (category "http") with its method, path and status.
#pragma once

#include <cstddef>

#include "cliframe/base/error.hpp"
#include "cliframe/http/handler.hpp"
#include "cliframe/http/listener.hpp"

namespace cliframe::http {

// The largest header block a request may have.
inline constexpr size_t kMaxHeaderBytes = 1 << 20;

// The most request bytes (read buffers and bodies) the server holds at
// once, across all its connections.
inline constexpr size_t kMaxBufferedRequestBytes = 64 << 20;

// How many connections Serve serves at once unless told: a quarter of the
// process's descriptor limit (RLIMIT_NOFILE), at least 16 and at most 1024.
size_t DefaultMaxConnections();

// Accepts connections on listener and serves every request with handler,
// at most maxConnections connections at once (0: DefaultMaxConnections()),
// until accepting fails for good; then returns that error ("accept tcp
// ADDR: ..."). Connections already open go on being served.
Error Serve(Listener& listener, Handler handler, size_t maxConnections = 0);

}  // namespace cliframe::http
