#include "cliframe/http/internal/connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "cliframe/http/server.hpp"
#include "cliframe/http/internal/fold.hpp"
#include "cliframe/http/internal/framing.hpp"
#include "cliframe/http/internal/hangup_watch.hpp"
#include "cliframe/http/internal/refusal.hpp"
#include "cliframe/http/internal/request_allocator.hpp"
#include "cliframe/http/internal/request_line.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::http::internal {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;

// A connected socket as a Beast SyncReadStream; reads retry after EINTR.
class socketStream {
 public:
  explicit socketStream(int fd) : fd_(fd) {}

  template <class MutableBufferSequence>
  size_t read_some(const MutableBufferSequence& buffers, beast::error_code& ec) {
    ec = {};
    for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
      net::mutable_buffer b = *it;
      if (b.size() == 0) continue;
      for (;;) {
        ssize_t n = ::recv(fd_, b.data(), b.size(), 0);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
          ec = net::error::eof;
          return 0;
        }
        if (errno == EINTR) continue;
        ec = beast::error_code(errno, beast::system_category());
        return 0;
      }
    }
    return 0;
  }

  template <class MutableBufferSequence>
  size_t read_some(const MutableBufferSequence& buffers) {
    beast::error_code ec;
    size_t n = read_some(buffers, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }

 private:
  int fd_;
};

std::string_view view(beast::string_view s) { return std::string_view(s.data(), s.size()); }

// The buffers of a request; see internal/request_allocator.hpp.
using readBuffer = beast::basic_flat_buffer<RequestAllocator<char>>;
using bodyText = std::basic_string<char, std::char_traits<char>, RequestAllocator<char>>;

// The most a connection's read buffer holds: a whole header block and one
// read beyond it. The parser takes a body out of the buffer as it comes,
// but a chunk's line (its size and extensions) and the trailer stay in it
// until they end, so without a bound a client could fill it for ever.
constexpr size_t kReadBufferLimit = kMaxHeaderBytes + (64 << 10);

// A request's body as the handler reads it.
class bodyReader : public Reader {
 public:
  explicit bodyReader(bodyText text) : text_(std::move(text)) {}
  size_t Read(std::span<char> buffer, Error*) override {
    size_t n = std::min(buffer.size(), text_.size() - pos_);
    std::memcpy(buffer.data(), text_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  bodyText text_;
  size_t pos_ = 0;
};

// Reads a request straight into the pieces a Request is built of: the
// fields into a Header (no limit on one field but the header's), the body
// into a string (at most the parser's body limit).
class requestParser : public bhttp::basic_parser<true> {
 public:
  std::string method, target;
  int version = 11;
  Header headers;
  bodyText body;

 private:
  void on_request_impl(bhttp::verb, beast::string_view m, beast::string_view t, int v, beast::error_code&) override {
    method = view(m);
    target = view(t);
    version = v;
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
  void on_field_impl(bhttp::field, beast::string_view name, beast::string_view value, beast::error_code&) override {
    headers.Add(view(name), view(value));
  }
  void on_header_impl(beast::error_code& ec) override {
    if (!framingDecodable()) ec = bhttp::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}
  size_t on_body_impl(beast::string_view data, beast::error_code&) override {
    body.append(data.data(), data.size());
    return data.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view data, beast::error_code&) override {
    body.append(data.data(), data.size());
    return data.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  // Whether the body is framed in a way this server reads exactly as the
  // client meant: a length, or chunked alone. Any other transfer coding
  // (or chunked under another), or a length beside a coding, could make
  // the body end elsewhere than the client or a proxy before us thinks,
  // and the rest be read as another request.
  bool framingDecodable() const {
    std::vector<std::string> codings = headers.Values("Transfer-Encoding");
    if (codings.empty()) return true;
    if (version < 11 || headers.Has("Content-Length")) return false;  // HTTP/1.0 has no chunked bodies
    return codings.size() == 1 && EqualFold(codings[0], "chunked");
  }
};

// Writes all of data to the socket; false when the client went away.
bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string statusLine(int version, int status) {
  beast::string_view text = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
  std::string line = version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
  line += std::to_string(status);
  line += ' ';
  if (text != "<unknown-status>") line.append(text.data(), text.size());
  line += "\r\n";
  return line;
}

// A header value as it may stand on the wire: line breaks become blanks,
// so no value can add a field or end the header.
std::string fieldValue(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// The response of one request, written straight to the socket.
class connWriter : public ResponseWriter {
 public:
  // Sets *answered once the first bytes of the answer go out.
  connWriter(int fd, const Exchange& x, bool* answered) : fd_(fd), x_(x), answered_(answered) {}

  // Sends the header if nothing went out, then ends the body. Returns
  // whether the connection can serve another request.
  bool end() {
    finishing_ = true;
    (void)Finish();  // a failure shows in broken_
    if (broken_) return false;
    if (framing_.chunked) broken_ = !sendAll(fd_, "0\r\n\r\n");
    if (framing_.declared >= 0 && written_ < framing_.declared) return false;  // the client waits for bytes that never come
    return !broken_ && framing_.keepAlive;
  }

 protected:
  Error sendHeader(int status, const Header& header) override {
    framing_ = FrameResponse(x_, status, header.Get("Content-Length"), finishing_);
    std::string head = statusLine(x_.version, status);
    for (const auto& [name, values] : header.All()) {
      if (EqualFold(name, "Transfer-Encoding") || EqualFold(name, "Connection")) continue;
      if (EqualFold(name, "Content-Length")) {
        // One length, the one framing counted, or none.
        if (framing_.handlerLength) head += name + ": " + fieldValue(values.front()) + "\r\n";
        continue;
      }
      for (const std::string& value : values) head += name + ": " + fieldValue(value) + "\r\n";
    }
    head += framing_.lengthField;
    head += framing_.connectionField;
    head += "\r\n";
    pending_ = std::move(head);
    if (finishing_) return flushPending();
    return Error();
  }

  Error sendBody(std::string_view data) override {
    if (broken_) return gone();
    if (!framing_.bodyAllowed) return flushPending();  // HEAD: the header goes out, the body never
    if (framing_.declared >= 0) {
      if (static_cast<int64_t>(data.size()) > framing_.declared - written_) {
        return NewError("response body longer than its Content-Length " + std::to_string(framing_.declared));
      }
      written_ += static_cast<int64_t>(data.size());
      pending_ += data;
    } else if (framing_.chunked) {
      char size[24];
      int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
      pending_.append(size, static_cast<size_t>(n));
      pending_ += data;
      pending_ += "\r\n";
    } else {
      pending_ += data;
    }
    return flushPending();
  }

  Error sendFlush() override { return flushPending(); }

 private:
  Error flushPending() {
    if (broken_) return gone();
    if (pending_.empty()) return Error();
    *answered_ = true;
    bool sent = sendAll(fd_, pending_);
    pending_.clear();
    if (!sent) {
      broken_ = true;
      return gone();
    }
    return Error();
  }

  static Error gone() { return NewError("write: the client closed the connection"); }

  int fd_;
  const Exchange& x_;
  bool* answered_;
  std::string pending_;   // the header, until the first body bytes join it
  Framing framing_;       // chosen as the header goes out
  bool finishing_ = false;
  bool broken_ = false;
  int64_t written_ = 0;
};

// The status a failed read is answered with; 0 when the client went away
// (before a request began or in the middle of one) and nothing is sent.
int faultStatus(const beast::error_code& ec) {
  // The read buffer is full: a chunk's line or the trailer did not end.
  if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return 431;
  if (ec == bhttp::error::body_limit) return 413;
  if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message || ec.category() == beast::system_category() ||
      ec == net::error::eof) {
    return 0;
  }
  return 400;
}

// Ends the connection after a refused request: answers status unless it is 0.
bool endWith(int fd, int status) {
  if (status != 0) Refuse(fd, status);
  return false;
}

// Reads until the buffer holds a whole request line, dropping the empty
// lines before it. Returns 0 when the parser is to go on, else the status
// to end the connection with (see faultStatus).
int awaitRequestLine(socketStream& stream, readBuffer& buffer) {
  for (;;) {
    net::mutable_buffer bytes = buffer.data();
    size_t skip = 0;
    RequestLineVerdict verdict = ScreenRequestLine(std::span(static_cast<char*>(bytes.data()), bytes.size()), &skip);
    buffer.consume(skip);
    if (verdict == RequestLineVerdict::unsupportedVersion) return 505;
    // A line longer than a header may be is the parser's to refuse.
    if (verdict == RequestLineVerdict::parse || buffer.size() >= kMaxHeaderBytes) return 0;
    beast::error_code ec;
    size_t n = stream.read_some(buffer.prepare(std::min<size_t>(64 << 10, kReadBufferLimit - buffer.size())), ec);
    if (ec) return faultStatus(ec);
    buffer.commit(n);
  }
}

// Waits, when no byte of the next request is buffered, until the first
// ones come, and returns false when the connection ends instead. While it
// waits the connection is idle: it holds no read buffer, and idle (when
// given) may shut it down. Bytes that come as it does, the start of a
// request the client sent just then, are dropped without an answer, so no
// request is ever served in part; the client sees the connection closed
// under its request, as happens to any client of an idle connection, and
// may send it again. Raises what the buffer's allocator raises.
bool awaitNextRequest(socketStream& stream, readBuffer& buffer, IdleWatcher* idle) {
  if (buffer.size() > 0) return true;  // pipelined: the request is here already
  buffer.shrink_to_fit();
  char first[4096];
  if (idle != nullptr) idle->Idle();
  beast::error_code ec;
  size_t n = stream.read_some(net::buffer(first), ec);
  if (idle != nullptr && !idle->Busy()) return false;
  if (ec) return false;  // the client left
  buffer.commit(net::buffer_copy(buffer.prepare(n), net::buffer(first, n)));
  return true;
}

// Undoes a HangupWatch::Watch when the request is over, however it ends.
class watching {
 public:
  watching(int fd, std::stop_source gone) : fd_(fd), ticket_(HangupWatch::Get().Watch(fd, std::move(gone))) {}
  watching(const watching&) = delete;
  watching& operator=(const watching&) = delete;
  ~watching() { HangupWatch::Get().Unwatch(fd_, ticket_); }

 private:
  int fd_;
  uint64_t ticket_;
};

// Reads a request whole into parser; returns 0 when it is there or none
// came, else the status to end the connection with (see faultStatus).
int readRequest(int fd, socketStream& stream, readBuffer& buffer, requestParser& parser, IdleWatcher* idle) {
  try {
    if (!awaitNextRequest(stream, buffer, idle)) return 0;
    if (int status = awaitRequestLine(stream, buffer)) return status;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBody);
    beast::error_code ec;
    bhttp::read_header(stream, buffer, parser, ec);
    if (ec) return faultStatus(ec);
    // The whole body is held before the handler runs: its room is taken
    // now, before the client is asked to send it.
    if (boost::optional<std::uint64_t> length = parser.content_length()) parser.body.reserve(static_cast<size_t>(*length));
    if (!parser.is_done() && EqualFold(parser.headers.Get("Expect"), "100-continue")) {
      if (!sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n")) return 0;
    }
    bhttp::read(stream, buffer, parser, ec);
    if (ec) return faultStatus(ec);
    return 0;
  } catch (const RequestBudgetExhausted&) {
    return 503;  // other clients hold the server's room for requests: this one may come back
  }
}

// Reads and answers one request; false when the connection is to end.
// *answered tells whether bytes of the answer went out.
bool serveOne(int fd, socketStream& stream, readBuffer& buffer, const Handler& handler, IdleWatcher* idle,
              bool* answered) {
  requestParser parser;
  if (int status = readRequest(fd, stream, buffer, parser, idle)) return endWith(fd, status);
  if (!parser.is_done()) return false;  // the client left, or the idle connection was shut down
  // Between requests a connection keeps no more room than a small request needs.
  if (buffer.capacity() > kPageAllocatorDirect) buffer.shrink_to_fit();

  Request request;
  if (NewRequest(parser.method, parser.target, &request)) return endWith(fd, 400);
  request.Headers = std::move(parser.headers);
  request.Body = std::make_unique<bodyReader>(std::move(parser.body));

  Exchange x;
  x.version = parser.version >= 11 ? 11 : 10;
  x.head = parser.method == "HEAD";
  x.keepAlive = parser.keep_alive();

  std::stop_source gone;
  request.ClientGone = gone.get_token();
  bool again;
  connWriter writer(fd, x, answered);
  auto start = std::chrono::steady_clock::now();
  {
    watching watch(fd, gone);
    handler(writer, request);
    again = writer.end();
  }
  if (runtime::Tracing()) {
    const std::string status = std::to_string(writer.Status());
    runtime::TraceComplete("http", request.Method + " " + request.Path, start, std::chrono::steady_clock::now(),
                        {{"method", request.Method}, {"path", request.Path}, {"status", status}});
  }
  // A client that shut its sending side after some requests still reads
  // the answers: the requests it sent before are served, and the end of
  // its input then ends the connection.
  return again;
}

}  // namespace

void ServeConnection(int fd, const Handler& handler, IdleWatcher* idle) {
  bool answered = false;  // bytes of the current request's answer went out
  // Whatever raises on this thread (the handler, or the reading of a
  // request when memory runs out) ends this connection only, with 500
  // when the client has had nothing of the answer yet.
  bool served = runtime::RunGuarded("http-conn", [&] {
    // Each write is a whole piece the client waits for (a header with the
    // first part, the last chunk): sent at once, never held back for an
    // acknowledgement that the client delays.
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails only on a socket that is no TCP one
    socketStream stream(fd);
    readBuffer buffer(kReadBufferLimit);
    while (serveOne(fd, stream, buffer, handler, idle, &answered)) answered = false;
  });
  if (!served && !answered) Refuse(fd, 500);
  ::close(fd);
}

}  // namespace cliframe::http::internal
