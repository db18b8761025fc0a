#include "cliframe/http/internal/connection.hpp"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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
#include <limits>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "cliframe/http/server.hpp"
#include "cliframe/http/internal/field_syntax.hpp"
#include "cliframe/http/internal/fold.hpp"
#include "cliframe/http/internal/framing.hpp"
#include "cliframe/http/internal/hangup_watch.hpp"
#include "cliframe/http/internal/refusal.hpp"
#include "cliframe/http/internal/request_allocator.hpp"
#include "cliframe/http/internal/request_line.hpp"
#include "cliframe/http/internal/status_line.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/trace_events.hpp"

namespace cliframe::http::internal {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;

using clock = std::chrono::steady_clock;

// The milliseconds poll(2) waits until deadline: -1 for none, 0 once past.
int pollTimeout(clock::time_point deadline) {
  if (deadline == clock::time_point::max()) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, std::numeric_limits<int>::max()));
}

// Waits until fd has bytes to read (or its end, or an error); false when
// deadline came first.
bool awaitReadable(int fd, clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, pollTimeout(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // the read that follows reports what is wrong
  }
}

// A connected socket as a Beast SyncReadStream; reads retry after EINTR
// and fail with beast::error::timeout past the stream's deadline: a fixed
// one (by), or one that each read moves on (stalling).
class socketStream {
 public:
  explicit socketStream(int fd) : fd_(fd) {}

  // Every read ends by deadline.
  void by(clock::time_point deadline) {
    deadline_ = deadline;
    stall_ = Duration::zero();
  }
  // Every read ends when no byte comes for stall.
  void stalling(Duration stall) { stall_ = stall; }

  template <class MutableBufferSequence>
  size_t read_some(const MutableBufferSequence& buffers, beast::error_code& ec) {
    ec = {};
    for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers); ++it) {
      net::mutable_buffer b = *it;
      if (b.size() == 0) continue;
      clock::time_point deadline = stall_ > Duration::zero() ? clock::now() + stall_ : deadline_;
      for (;;) {
        if (!awaitReadable(fd_, deadline)) {
          ec = beast::error::timeout;
          return 0;
        }
        ssize_t n = ::recv(fd_, b.data(), b.size(), MSG_DONTWAIT);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
          ec = net::error::eof;
          return 0;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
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
  clock::time_point deadline_ = clock::time_point::max();
  Duration stall_{};
};

std::string_view view(beast::string_view s) { return std::string_view(s.data(), s.size()); }

// The buffers of a request; see internal/request_allocator.hpp.
using readBuffer = beast::basic_flat_buffer<RequestAllocator<char>>;
// The most a connection's read buffer holds: a whole header block and one
// read beyond it. The parser takes a body out of the buffer as it comes,
// but a chunk's line (its size and extensions) and the trailer stay in it
// until they end, so without a bound a client could fill it for ever.
constexpr size_t kReadBufferLimit = kMaxHeaderBytes + (64 << 10);

// A request's body in pieces, each taken as the bytes come: no piece is
// moved or copied as the body grows, so it never holds room twice over.
using bodyPiece = std::vector<char, RequestAllocator<char>>;
using bodyText = std::list<bodyPiece>;

// A request's body as the handler reads it.
class bodyReader : public Reader {
 public:
  explicit bodyReader(bodyText pieces) : pieces_(std::move(pieces)) {}
  size_t Read(std::span<char> buffer, Error*) override {
    size_t n = 0;
    while (n < buffer.size() && !pieces_.empty()) {
      const bodyPiece& piece = pieces_.front();
      size_t take = std::min(buffer.size() - n, piece.size() - pos_);
      std::memcpy(buffer.data() + n, piece.data() + pos_, take);
      n += take;
      pos_ += take;
      if (pos_ == piece.size()) {
        pieces_.pop_front();  // its room goes back as soon as it is read
        pos_ = 0;
      }
    }
    return n;
  }

 private:
  bodyText pieces_;
  size_t pos_ = 0;  // read of the first piece
};

// Reads a request straight into the pieces a Request is built of: the
// fields into a Header (no limit on one field but the header's), the body
// into a buffer (at most the parser's body limit) that grows as its bytes
// come, never from what the header announces, and never past that.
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
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
    if (length) most_ = static_cast<size_t>(std::min<std::uint64_t>(*length, kMaxBody));
  }
  size_t on_body_impl(beast::string_view data, beast::error_code&) override { return take(data); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view data, beast::error_code&) override { return take(data); }

  // Appends data; a new piece, when the last is full, is as large as the
  // body so far (4 KiB to 1 MiB, never past the body's length), so that
  // room is taken as the body comes.
  size_t take(beast::string_view data) {
    const size_t taken = data.size();
    while (!data.empty()) {
      if (body.empty() || body.back().size() == body.back().capacity()) {
        size_t room = std::clamp<size_t>(size_, 4096, 1 << 20);
        room = std::min(room, std::max<size_t>(most_ - std::min(size_, most_), data.size()));
        body.emplace_back().reserve(room);
      }
      bodyPiece& last = body.back();
      size_t n = std::min(data.size(), last.capacity() - last.size());
      last.insert(last.end(), data.data(), data.data() + n);
      data.remove_prefix(n);
      size_ += n;
    }
    return taken;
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

  size_t most_ = kMaxBody;  // the body's length when it is told
  size_t size_ = 0;         // of the body so far
};

// The bytes sent on fd that its peer has not yet taken; -1 when unknown.
int unsentBytes(int fd) {
  int n = 0;
  return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// Writes all of data to the socket; false when the client went away or
// took no byte for bound (then the socket's close resets the connection).
bool sendAll(int fd, std::string_view data, Duration bound) {
  clock::time_point progress = clock::now();
  int unsent = -1;
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      progress = clock::now();
      unsent = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // The socket's buffer is full. The client takes bytes when what waits
    // in it shrinks, which need not free enough room to wake the poll.
    int now = unsentBytes(fd);
    if (unsent >= 0 && now >= 0 && now < unsent) progress = clock::now();
    unsent = now;
    clock::time_point deadline = progress + bound;
    if (clock::now() >= deadline) {
      // Given up: the close resets the connection, so that the kernel does
      // not go on offering what waits in the socket to a client that reads
      // nothing.
      linger abort{1, 0};
      (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);  // fails only on a socket that is gone
      return false;
    }
    Duration slice = std::clamp<Duration>(bound / 4, std::chrono::milliseconds(1), std::chrono::seconds(1));
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, pollTimeout(std::min(deadline, clock::now() + slice))) < 0 && errno != EINTR) return false;
  }
  return true;
}

std::string statusLine(int version, int status) {
  char line[64];
  return std::string(line, FormatStatusLine(line, sizeof line, version, status));
}

// Why a header field may not go out as the handler set it; empty when it may.
std::string fieldFault(std::string_view name, const std::vector<std::string>& values) {
  if (!IsFieldName(name)) return "response header field name \"" + Printable(name) + "\" is not a token";
  for (const std::string& value : values) {
    if (!IsFieldValue(value)) return "response header field " + std::string(name) + " has a control byte in its value";
  }
  return std::string();
}

// The response of one request, written straight to the socket.
class connWriter : public ResponseWriter {
 public:
  // Sets *answered once the first bytes of the answer go out. A client
  // that takes no byte of it for writeBound is given up.
  connWriter(int fd, const Exchange& x, Duration writeBound, PlaceKeeper* keeper, bool* answered)
      : fd_(fd), x_(x), writeBound_(writeBound), keeper_(keeper), answered_(answered) {}

  // Sends the header if nothing went out, then ends the body. Returns
  // whether the connection can serve another request.
  bool end() {
    finishing_ = true;
    (void)Finish();  // a failure shows in broken_
    if (broken_ || overrun_) return false;
    if (framing_.chunked) broken_ = !sendAll(fd_, "0\r\n\r\n", writeBound_);
    if (framing_.declared >= 0 && written_ < framing_.declared) return false;  // the client waits for bytes that never come
    return !broken_ && framing_.keepAlive;
  }

 protected:
  Error sendHeader(int status, const Header& header) override {
    for (const auto& [name, values] : header.All()) {
      if (std::string fault = fieldFault(name, values); !fault.empty()) return refuse(fault);
    }
    Exchange x = x_;
    // A client waits for this connection's place: this answer is its last.
    if (x.keepAlive && keeper_ != nullptr && keeper_->Wanted()) x.keepAlive = false;
    framing_ = FrameResponse(x, status, header.Get("Content-Length"), finishing_);
    std::string head = statusLine(x_.version, status);
    for (const auto& [name, values] : header.All()) {
      if (EqualFold(name, "Transfer-Encoding") || EqualFold(name, "Connection")) continue;
      if (EqualFold(name, "Content-Length")) {
        // One length, the one framing counted, or none.
        if (framing_.handlerLength) head += name + ": " + values.front() + "\r\n";
        continue;
      }
      for (const std::string& value : values) head += name + ": " + value + "\r\n";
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
      size_t room = static_cast<size_t>(framing_.declared - written_);
      if (data.size() > room) {
        // What fits goes out, and the connection ends after it: the
        // client cannot tell the rest from the next answer.
        pending_ += data.substr(0, room);
        written_ = framing_.declared;
        overrun_ = true;
        (void)flushPending();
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
    bool sent = sendAll(fd_, pending_, writeBound_);
    pending_.clear();
    if (!sent) {
      broken_ = true;
      return gone();
    }
    return Error();
  }

  // Answers 500 in place of a header that cannot go out, and ends the
  // connection after it; reports fault once.
  Error refuse(const std::string& fault) {
    runtime::ReportFailure("http-conn", fault);
    char answer[256];
    pending_.assign(answer, FormatRefusal(500, answer, sizeof answer, x_.head));
    (void)flushPending();
    broken_ = true;
    return NewError(fault);
  }

  static Error gone() { return NewError("write: the client closed the connection"); }

  int fd_;
  const Exchange& x_;
  Duration writeBound_;
  PlaceKeeper* keeper_;
  bool* answered_;
  std::string pending_;   // the header, until the first body bytes join it
  Framing framing_;       // chosen as the header goes out
  bool finishing_ = false;
  bool broken_ = false;   // the client is gone, or the answer was refused
  bool overrun_ = false;  // the handler wrote past its Content-Length
  int64_t written_ = 0;
};

// The status a failed read is answered with; 0 when the client went away
// (before a request began or in the middle of one) and nothing is sent.
int faultStatus(const beast::error_code& ec) {
  // The read buffer is full: a chunk's line or the trailer did not end.
  if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) return 431;
  if (ec == bhttp::error::body_limit) return 413;
  if (ec == beast::error::timeout) return 408;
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

// What one connection carries from request to request.
struct connState {
  int fd;
  const ServeOptions& options;
  PlaceKeeper* keeper;
  socketStream stream;
  readBuffer buffer;
  bool carried = false;  // a request was served on it
  bool shut = false;     // its reading side was shut down to make room
  bool answered = false; // bytes of the current request's answer went out
  bool head = false;     // the current request is a HEAD
};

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
    // The buffer grows with what comes, as the parser's own reads make it.
    size_t n = stream.read_some(buffer.prepare(beast::read_size(buffer, 64 << 10)), ec);
    if (ec) return faultStatus(ec);
    buffer.commit(n);
  }
}

// Waits, when no byte of the next request is buffered, until the first
// ones come, and returns false when the connection ends instead: the
// client left, the first request's byte did not come within the header
// bound, a later one's within the idle bound, or the place was wanted.
// While it waits the connection holds no read buffer, and once it has
// carried a request it is idle: the keeper may shut its reading side.
// Raises what the buffer's allocator raises.
bool awaitNextRequest(connState& c) {
  if (c.buffer.size() > 0) return true;  // pipelined: the request is here already
  c.buffer.shrink_to_fit();
  char first[4096];
  bool idle = c.carried && c.keeper != nullptr;
  if (idle) c.keeper->Idle();
  c.stream.by(clock::now() + (c.carried ? c.options.IdleBound : c.options.HeaderBound));
  beast::error_code ec;
  size_t n = c.stream.read_some(net::buffer(first), ec);
  if (idle && !c.keeper->Busy()) c.shut = true;
  if (ec) return false;  // the client left, or the bound passed with nothing of a request read
  c.buffer.commit(net::buffer_copy(c.buffer.prepare(n), net::buffer(first, n)));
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
int readRequest(connState& c, requestParser& parser) {
  try {
    if (!awaitNextRequest(c)) return 0;
    // The header block is whole within its bound of its first byte.
    c.stream.by(clock::now() + c.options.HeaderBound);
    if (int status = awaitRequestLine(c.stream, c.buffer)) return status;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(kMaxBody);
    beast::error_code ec;
    bhttp::read_header(c.stream, c.buffer, parser, ec);
    if (ec) return faultStatus(ec);
    c.head = parser.method == "HEAD";
    c.stream.stalling(c.options.BodyBound);
    if (!parser.is_done() && EqualFold(parser.headers.Get("Expect"), "100-continue")) {
      // Told to go on only when its body would fit now; its room is taken
      // as the body comes, like any other's.
      boost::optional<std::uint64_t> length = parser.content_length();
      if (length && !RequestBytesFree(static_cast<size_t>(*length))) return 503;
      if (!sendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n", c.options.WriteBound)) return 0;
    }
    bhttp::read(c.stream, c.buffer, parser, ec);
    if (ec) return faultStatus(ec);
    return 0;
  } catch (const RequestBudgetExhausted&) {
    return 503;  // other clients hold the server's room for requests: this one may come back
  }
}

// Reads and answers one request; false when the connection is to end.
bool serveOne(connState& c, const Handler& handler) {
  requestParser parser;
  c.head = false;
  if (int status = readRequest(c, parser)) return endWith(c.fd, status);
  if (!parser.is_done()) return false;  // the client left, or the connection timed out or was wanted
  // Between requests a connection keeps no more room than a small request needs.
  if (c.buffer.capacity() > kPageAllocatorDirect) c.buffer.shrink_to_fit();

  Request request;
  if (NewRequest(parser.method, parser.target, &request)) return endWith(c.fd, 400);
  request.Headers = std::move(parser.headers);
  request.Body = std::make_unique<bodyReader>(std::move(parser.body));

  Exchange x;
  x.version = parser.version >= 11 ? 11 : 10;
  x.head = c.head;
  x.keepAlive = parser.keep_alive() && !c.shut;

  std::stop_source gone;
  request.ClientGone = gone.get_token();
  bool again;
  connWriter writer(c.fd, x, c.options.WriteBound, c.keeper, &c.answered);
  auto start = std::chrono::steady_clock::now();
  {
    watching watch(c.fd, gone);
    handler(writer, request);
    again = writer.end();
  }
  c.carried = true;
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

void ServeConnection(int fd, const Handler& handler, const ServeOptions& options, PlaceKeeper* keeper) {
  connState c{fd, options, keeper, socketStream(fd), readBuffer(kReadBufferLimit)};
  // Whatever raises on this thread (the handler, or the reading of a
  // request when memory runs out) ends this connection only, with 500
  // when the client has had nothing of the answer yet.
  bool served = runtime::RunGuarded("http-conn", [&] {
    // Each write is a whole piece the client waits for (a header with the
    // first part, the last chunk): sent at once, never held back for an
    // acknowledgement that the client delays.
    int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // fails only on a socket that is no TCP one
    while (serveOne(c, handler)) c.answered = false;
  });
  if (!served && !c.answered) Refuse(fd, 500, c.head);
  ::close(fd);
}

}  // namespace cliframe::http::internal
