// The profiling endpoints: HTTP handlers that let a profile viewer read the
// running process under "/debug/pprof/": an index page of the named
// profiles, each named profile, a CPU profile and an execution trace over
// a requested period, the command line, and function names for program
// addresses.
//
//   registerPprof(app.DebugServeMux());
//   // curl http://127.0.0.1:6061/debug/pprof/heap?debug=1
//   // go tool pprof -http=: http://127.0.0.1:6061/debug/pprof/profile?seconds=5
//
// The handlers keep no state between requests; each request runs on its
// own server thread. Only the process's one CPU profiler and one tracer
// are shared, and a second request for either gets 500 while the first
// runs.
#pragma once

#include "cliframe/base/error.hpp"
#include "cliframe/http/request.hpp"
#include "cliframe/http/response_writer.hpp"
#include "cliframe/http/serve_mux.hpp"

namespace cliframe::pprof {

// Registers, in this order, "/debug/pprof/" (pprofIndex, the subtree),
// "/debug/pprof/cmdline", "/debug/pprof/profile", "/debug/pprof/symbol"
// and "/debug/pprof/trace" on mux. Returns the multiplexer's error for the
// first path it refuses (registered before); the paths before it stay.
Error registerPprof(http::ServeMux& mux);

// "/debug/pprof/" and below: a name after the prefix serves that named
// profile (handler), the prefix alone the index page (indexTmpl) with
// status 200 and the content type judged from the page. When the page
// cannot be written, the error's text goes to standard error as one line
// after the local date and time.
void pprofIndex(http::ResponseWriter& w, http::Request& r);

// "/debug/pprof/cmdline": the process's arguments, the program name first,
// joined by NUL bytes, with nothing after the last.
void pprofCmdline(http::ResponseWriter& w, http::Request& r);

// "/debug/pprof/profile": a CPU profile over "seconds" whole seconds (30
// when missing, invalid or 0), cut short when the client goes away; 500
// "Could not enable CPU profiling: ..." while another runs.
void pprofProfile(http::ResponseWriter& w, http::Request& r);

// "/debug/pprof/symbol": "num_symbols: 1", then "0x<address> <name>" for
// each "+"-separated address of the input (the body of a POST, else the
// raw query) that lies in a function. The input is read through a
// 4096-byte buffer; a word longer than that ends it with a "reading
// request: " line. The answer goes out in pieces of about 64 KiB as the
// input is read, and the reading stops when the client is gone.
void pprofSymbol(http::ResponseWriter& w, http::Request& r);

// "/debug/pprof/trace": an execution trace over "seconds" (fractions
// allowed; 1 when missing, invalid or not positive), cut short when the
// client goes away; 500 "Could not enable tracing: ..." while another runs.
void pprofTrace(http::ResponseWriter& w, http::Request& r);

}  // namespace cliframe::pprof
