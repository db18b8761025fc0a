// Handlers that do anything a handler may: header fields of any bytes, any
// status, writes past or short of their Content-Length, flushes, throws;
// each answers one of up to four pipelined requests (GET or HEAD, HTTP/1.0
// or 1.1, kept alive or not) on the real per-connection loop over a socket
// pair. Beast's strict response parser reads what comes back, and it must
// be, request after request, one well-framed answer that belongs to its
// request (its X-Fuzz-Seq), with no interim status and with the body the
// handler's accepted writes make; an answer that is not whole, or that
// closes the connection, is the last bytes there are.
#include <fuzzer/FuzzedDataProvider.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/dynamic_body.hpp>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cliframe/http/internal/connection.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "fuzz/check.hpp"
#include "fuzz/socket_exchange.hpp"

namespace {

using namespace cliframe;
namespace bhttp = boost::beast::http;
using fuzz::Check;
using fuzz::Fail;

constexpr std::string_view kSeq = "X-Fuzz-Seq";

struct action {
  enum kind { setField, addField, deleteField, writeHeader, write, flush, throwUp } what;
  std::string name, text;
  int status = 0;
};

struct exchange {
  bool head = false;
  int version = 11;
  int connection = 0;  // 0 no field, 1 close, 2 keep-alive
  std::vector<action> script;
  // Filled as the handler runs.
  std::string accepted;     // what its writes that succeeded sent
  std::string refused;      // its first write that failed, which may have sent what fit in its length
  bool seqTouched = false;  // it set or deleted the field that names its request
};

std::string fieldName(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 9> kNames = {"Content-Length", "Content-Type", "Transfer-Encoding",
                                                             "Connection",     "X-A",          "Set-Cookie",
                                                             "Trailer",        "Upgrade",      "Date"};
  if (in.ConsumeBool()) return std::string(kNames[in.ConsumeIntegralInRange<size_t>(0, kNames.size() - 1)]);
  return in.ConsumeRandomLengthString(12);
}

std::string fieldValue(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 8> kValues = {"0", "5", "2", "chunked", "close", "keep-alive", "a\r\nb: c", "-1"};
  if (in.ConsumeBool()) return std::string(kValues[in.ConsumeIntegralInRange<size_t>(0, kValues.size() - 1)]);
  return in.ConsumeRandomLengthString(12);
}

action nextAction(FuzzedDataProvider& in) {
  action a{action::kind(in.ConsumeIntegralInRange<int>(0, action::throwUp)), {}, {}, 0};
  switch (a.what) {
    case action::setField:
    case action::addField:
      a.name = fieldName(in);
      a.text = fieldValue(in);
      break;
    case action::deleteField:
      a.name = fieldName(in);
      break;
    case action::writeHeader:
      a.status = in.ConsumeBool() ? in.PickValueInArray({100, 101, 103, 199, 200, 204, 206, 304, 404, 500})
                                  : in.ConsumeIntegralInRange<int>(-1, 1000);
      break;
    case action::write:
      a.text = in.ConsumeRandomLengthString(16);
      break;
    default:
      break;
  }
  return a;
}

void run(exchange& x, http::ResponseWriter& w) {
  for (const action& a : x.script) {
    if (!a.name.empty() && ::strcasecmp(a.name.c_str(), std::string(kSeq).c_str()) == 0) x.seqTouched = true;
    switch (a.what) {
      case action::setField:
        w.Headers().Set(a.name, a.text);
        break;
      case action::addField:
        w.Headers().Add(a.name, a.text);
        break;
      case action::deleteField:
        w.Headers().Del(a.name);
        break;
      case action::writeHeader:
        w.WriteHeader(a.status);
        break;
      case action::write:
        if (!w.Write(a.text)) {
          x.accepted += a.text;
        } else if (x.refused.empty()) {
          x.refused = a.text;
        }
        break;
      case action::flush:
        (void)w.Flush();
        break;
      case action::throwUp:
        throw std::runtime_error("a handler gave up");
    }
  }
}

std::string requestOf(const exchange& x) {
  std::string r = x.head ? "HEAD / HTTP/1." : "GET / HTTP/1.";
  r += x.version == 10 ? "0\r\n" : "1\r\n";
  if (x.connection == 1) r += "Connection: close\r\n";
  if (x.connection == 2) r += "Connection: keep-alive\r\n";
  return r + "\r\n";
}

// Reads the answers to xs from wire with Beast's parser and checks each.
void check(const std::vector<exchange>& xs, std::string_view wire) {
  size_t pos = 0;
  for (size_t i = 0; i < xs.size() && pos < wire.size(); ++i) {
    // A body that grows as it comes: a length the handler announced is no
    // room to take.
    bhttp::response_parser<bhttp::dynamic_body> p;
    p.eager(true);
    p.header_limit(1 << 20);
    p.body_limit(std::numeric_limits<std::uint64_t>::max());
    if (xs[i].head) p.skip(true);
    boost::beast::error_code ec;
    while (!p.is_done() && pos < wire.size()) {
      size_t used = p.put(boost::asio::buffer(wire.data() + pos, wire.size() - pos), ec);
      pos += used;
      if (ec == bhttp::error::need_more) {
        if (used == 0) break;  // what is left does not make the next piece whole
        ec = {};
        continue;
      }
      if (ec) Fail("an answer is not well framed", ec.message() + "\n" + std::string(wire));
    }
    if (!p.is_done()) {
      // Only a body that ends with the connection may end here.
      p.put_eof(ec);
      if (ec || !p.is_done()) return;  // cut off by the connection's end, the last bytes there are
    }
    const auto& m = p.get();
    const std::string body = boost::beast::buffers_to_string(m.body().data());
    Check(m.result_int() >= 200, "no interim answer", std::string(wire));
    auto seq = m.find(std::string(kSeq));
    if (!xs[i].seqTouched) {
      if (seq == m.end()) {
        // The server's own refusal: the handler threw or set a field that cannot go out.
        Check(m.result_int() == 500 && body == (xs[i].head ? "" : "500 Internal Server Error"), "a refusal is a 500",
              std::string(wire));
      } else {
        Check(seq->value() == std::to_string(i), "each answer belongs to its request", std::string(wire));
        if (!xs[i].head && m.result_int() != 204 && m.result_int() != 304 && body != xs[i].accepted) {
          // Or those and what fit of a write past the length, and then the end.
          Check(body.starts_with(xs[i].accepted) && xs[i].refused.starts_with(body.substr(xs[i].accepted.size())),
                "the body is what the handler's accepted writes sent", std::string(wire));
          Check(pos == wire.size(), "nothing after an answer cut at its length", std::string(wire));
        }
      }
    }
    if (!m.keep_alive()) Check(pos == wire.size(), "nothing after an answer that closes the connection", std::string(wire));
  }
  Check(pos == wire.size(), "no more answers than requests", std::string(wire));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The handlers' throws are expected: their reports are not findings.
  static const bool quiet = (runtime::SetFailureReporter([](std::string_view, std::string_view) {}), true);
  (void)quiet;
  FuzzedDataProvider in(data, size);
  std::vector<exchange> xs(in.ConsumeIntegralInRange<size_t>(1, 4));
  std::string requests;
  for (exchange& x : xs) {
    x.head = in.ConsumeBool();
    x.version = in.ConsumeBool() ? 11 : 10;
    x.connection = in.ConsumeIntegralInRange<int>(0, 2);
    size_t steps = in.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < steps; ++i) x.script.push_back(nextAction(in));
    requests += requestOf(x);
  }

  int fds[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "a socket pair");
  std::thread server([fd = fds[0], &xs] {
    size_t next = 0;
    http::internal::ServeConnection(
        fd,
        [&xs, &next](http::ResponseWriter& w, http::Request&) {
          Check(next < xs.size(), "no more requests served than sent");
          exchange& x = xs[next];
          w.Headers().Set(kSeq, std::to_string(next++));
          run(x, w);
        },
        http::ServeOptions{});
  });
  std::string wire = fuzz::Exchange(fds[1], requests);
  server.join();
  ::close(fds[1]);
  check(xs, wire);
  return 0;
}
