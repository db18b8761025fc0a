#include "cliframe/http/server.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>
#include <thread>

#include "cliframe/http/serve_mux.hpp"
#include "cliframe/http/testing/client.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/testing/jq.hpp"
#include "cliframe/prof/trace.hpp"

namespace cliframe::http {
namespace {

using namespace std::chrono_literals;
using client = testing::Client;

// A server on a loopback port of its own for the whole test binary, with
// the handlers the tests need.
class ServerTest : public ::testing::Test {
 protected:
  // What the handlers write is checked where it arrives, at the client.
  static void SetUpTestSuite() {
    static ServeMux* mux = new ServeMux();
    EXPECT_FALSE(mux->Handle("/hello", [](ResponseWriter& w, Request&) { (void)w.Write("hello\n"); }));
    EXPECT_FALSE(mux->Handle("/empty", [](ResponseWriter&, Request&) {}));
    EXPECT_FALSE(mux->Handle("/length", [](ResponseWriter& w, Request&) {
      w.Headers().Set("Content-Length", "5");
      (void)w.Write("abc");
      (void)w.Write("de");
    }));
    // Handlers that break the framing of their answers, as /framing?CASE picks.
    EXPECT_FALSE(mux->Handle("/framing", [](ResponseWriter& w, Request& r) {
      if (r.RawQuery == "zerolength") {
        w.Headers().Set("Content-Length", "0");
        EXPECT_TRUE(w.Write("hello"));  // past the length: refused
      } else if (r.RawQuery == "overrun") {
        w.Headers().Set("Content-Length", "3");
        EXPECT_TRUE(w.Write("abcdef"));
        EXPECT_TRUE(w.Write("g"));
      } else if (r.RawQuery == "short") {
        w.Headers().Set("Content-Length", "9");
        EXPECT_FALSE(w.Write("abc"));
      } else if (r.RawQuery == "crlfname") {
        w.Headers().Set("X-A\r\nSet-Cookie", "b");
        EXPECT_TRUE(w.Write("x"));
      } else if (r.RawQuery == "emptyname") {
        w.Headers().Set("", "b");
      } else if (r.RawQuery == "spacename") {
        w.Headers().Set("X A", "b");
      } else if (r.RawQuery == "crlfvalue") {
        w.Headers().Set("X-Value", "a\r\nSet-Cookie: b");
        (void)w.Write("x");
      } else if (r.RawQuery == "nulvalue") {
        w.Headers().Set("X-Value", std::string("a\0b", 3));
      } else if (r.RawQuery == "tabvalue") {
        w.Headers().Set("X-Value", "a\tb");
        (void)w.Write("x");
      } else if (r.RawQuery == "early") {
        w.WriteHeader(103);
        EXPECT_EQ(w.Status(), 0);
        w.WriteHeader(201);
        (void)w.Write("x");
      }
    }));
    EXPECT_FALSE(mux->Handle("/badlength", [](ResponseWriter& w, Request&) {
      w.Headers().Add("Content-Length", "abc");
      w.Headers().Add("Content-Length", "2");
      (void)w.Write("xy");
    }));
    EXPECT_FALSE(mux->Handle("/twolengths", [](ResponseWriter& w, Request&) {
      w.Headers().Add("Content-Length", "2");
      w.Headers().Add("Content-Length", "9");
      (void)w.Write("xy");
    }));
    EXPECT_FALSE(mux->Handle("/echo", [](ResponseWriter& w, Request& r) {
      Result<std::string> body = ReadAll(*r.Body, kMaxBody);
      EXPECT_TRUE(body.ok()) << body.error().message();
      (void)w.Write(r.Method + " " + r.Path + "?" + r.RawQuery + " [" + r.Headers.Get("X-Test") + "] " + (body.ok() ? *body : std::string()));
    }));
    EXPECT_FALSE(mux->Handle("/stream", [](ResponseWriter& w, Request&) {
      (void)w.Write("first");
      // The client has the first part before the handler goes on.
      streamGate().get_future().wait_for(10s);
      (void)w.Write("second");
    }));
    EXPECT_FALSE(mux->Handle("/wait", [](ResponseWriter& w, Request& r) {
      auto start = std::chrono::steady_clock::now();
      bool full = r.WaitFor(30s);
      waitResult().set_value({full, std::chrono::steady_clock::now() - start});
      (void)w.Write("waited");
    }));
    EXPECT_FALSE(mux->Handle("/whengone", [](ResponseWriter& w, Request& r) {
      (void)r.WaitFor(10s);
      (void)w.Write("left");
    }));
    EXPECT_FALSE(mux->Handle("/throw", [](ResponseWriter&, Request&) { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(mux->Handle("/throwlate", [](ResponseWriter& w, Request&) {
      (void)w.Write("part");
      throw std::runtime_error("late boom");
    }));
    EXPECT_FALSE(mux->Handle("/outofmemory", [](ResponseWriter&, Request&) { throw std::bad_alloc(); }));
    Result<std::unique_ptr<Listener>> listening = Listen("tcp", "127.0.0.1:0");
    ASSERT_TRUE(listening.ok()) << listening.error().message();
    std::unique_ptr<Listener> listener = std::move(*listening);
    port_ = testing::PortOf(listener->Addr());
    // Serve returns only when accepting fails; the tests' connections then fail.
    std::thread([l = std::move(listener)] { (void)Serve(*l, [](ResponseWriter& w, Request& r) { mux->ServeHTTP(w, r); }); })
        .detach();
  }

  static std::promise<void>& streamGate() {
    static std::promise<void> gate;
    return gate;
  }
  struct waited {
    bool full;
    std::chrono::steady_clock::duration took;
  };
  static std::promise<waited>& waitResult() {
    static std::promise<waited> result;
    return result;
  }

  // Sends request on a new connection and returns all the server sent.
  static std::string roundTrip(std::string_view request) {
    client c(port_);
    EXPECT_TRUE(c.connected());
    c.send(request);
    return c.readAll();
  }

  static inline int port_ = 0;
};

TEST_F(ServerTest, AnswersRequestsAfterOneAnotherOnOneConnection) {
  std::string got = roundTrip(
      "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /empty HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /length HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /nosuch HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(got,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\n\r\n"
            "6\r\nhello\n\r\n0\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
            "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nabcde"
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n"
            "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            "13\r\n404 page not found\n\r\n0\r\n\r\n");
}

TEST_F(ServerTest, FramesTheBodyForTheClientsVersionAndMethod) {
  struct Case {
    std::string request, response;
  } cases[] = {
      {"GET /hello HTTP/1.0\r\n\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\nhello\n"},
      {"HEAD /hello HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"},
      {"POST /echo?a=%20b HTTP/1.1\r\nX-Test: t\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "1a\r\nPOST /echo?a=%20b [t] body\r\n0\r\n\r\n"},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "14\r\nPOST /echo? [] abcde\r\n0\r\n\r\n"},
      // A length the server cannot keep to is not sent beside chunks, and
      // only the length it keeps to goes out.
      {"GET /badlength HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "2\r\nxy\r\n0\r\n\r\n"},
      {"GET /twolengths HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\nxy"},
      {"BREW /echo HTTP/1.1\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "f\r\nBREW /echo? [] \r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(roundTrip(c.request), c.response) << c.request;
}

TEST_F(ServerTest, SendsContinueBeforeReadingAnExpectedBody) {
  client c(port_);
  c.send("POST /echo HTTP/1.1\r\nContent-Length: 3\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(c.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  c.send("abc");
  EXPECT_TRUE(c.readAll().ends_with("POST /echo? [] abc\r\n0\r\n\r\n"));
}

TEST_F(ServerTest, RefusesBadRequestsAndClosesTheirConnectionOnly) {
  client bystander(port_);
  bystander.send("GET /hello HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(bystander.readUntil("0\r\n\r\n").ends_with("0\r\n\r\n"));

  const std::string bigHeader = "GET /hello HTTP/1.1\r\nX-Big: " + std::string(kMaxHeaderBytes, 'a') + "\r\n\r\n";
  // A chunk's line and the trailer are held whole until they end: no more
  // of them than of a header.
  const std::string chunked = "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string bigExtension = chunked + "1;" + std::string(kMaxHeaderBytes + (256 << 10), 'a');
  std::string bigTrailer = chunked + "0\r\n";
  while (bigTrailer.size() < kMaxHeaderBytes + (256 << 10)) bigTrailer += "X-Trailer: " + std::string(1000, 'a') + "\r\n";
  const std::string tooLarge =
      "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Connection: close\r\n\r\n431 Request Header Fields Too Large";
  struct Case {
    std::string request, response;
  } cases[] = {
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request"},
      {"GET /hello HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /%zz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /hello HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {bigHeader, tooLarge},
      {bigExtension, tooLarge},
      {bigTrailer, tooLarge},
      {"POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBody + 1) + "\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n413 Payload Too Large"},
  };
  for (const Case& c : cases) {
    std::string got = roundTrip(c.request);
    EXPECT_TRUE(got.starts_with(c.response)) << c.request.substr(0, 60) << " got " << got;
  }
  // A header of exactly the limit's size, request line included, passes.
  std::string fits = "GET /hello HTTP/1.1\r\nConnection: close\r\nX-Big: ";
  fits += std::string(kMaxHeaderBytes - fits.size() - 4, 'a') + "\r\n\r\n";
  EXPECT_TRUE(roundTrip(fits).starts_with("HTTP/1.1 200 OK\r\n"));

  // A chunked body past the limit is cut off when it gets there.
  client huge(port_);
  huge.send("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";
  for (size_t sent = 0; sent <= kMaxBody; sent += 1 << 20) huge.send(chunk);
  EXPECT_TRUE(huge.readAll().starts_with("HTTP/1.1 413 Payload Too Large\r\n"));

  bystander.send("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(bystander.readAll().starts_with("HTTP/1.1 200 OK\r\n"));
}

// A body the server does not frame as the client meant must not be read
// as a request of its own: each of these gets 400 and nothing more.
TEST_F(ServerTest, RefusesBodiesWhoseFramingItDoesNotDecode) {
  const std::string smuggled = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string badRequest =
      "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n400 Bad Request";
  for (std::string framing : {
           "Transfer-Encoding: chunked, gzip\r\n",
           "Transfer-Encoding: xchunked\r\n",
           "Transfer-Encoding: gzip\r\n",
           "Transfer-Encoding: gzip, chunked\r\n",
           "Transfer-Encoding: chunked, chunked\r\n",
           "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
           "Transfer-Encoding: \r\n",
           "Content-Length: 26\r\nTransfer-Encoding: chunked\r\n",
           "Transfer-Encoding: chunked\r\nContent-Length: 26\r\n",
       }) {
    EXPECT_EQ(roundTrip("POST /echo HTTP/1.1\r\n" + framing + "\r\n" + smuggled), badRequest) << framing;
  }
  // An HTTP/1.0 client cannot mean a chunked body.
  EXPECT_EQ(roundTrip("POST /echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled), badRequest);
  // The coding's name is read without regard to case.
  EXPECT_TRUE(roundTrip("POST /echo HTTP/1.1\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n1\r\na\r\n0\r\n\r\n")
                  .ends_with("POST /echo? [] a\r\n0\r\n\r\n"));
}

TEST_F(ServerTest, ReadsRequestsAsTheProtocolFramesThem) {
  // Requests sent before the client shut its sending side are all
  // answered, also when the first one's handler heard that it did.
  client pipelined(port_);
  pipelined.send("GET /whengone HTTP/1.1\r\n\r\nGET /length HTTP/1.1\r\n\r\n");
  pipelined.halfClose();
  std::string got = pipelined.readAll();
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got;
  EXPECT_NE(got.find("4\r\nleft\r\n0\r\n\r\n"), std::string::npos) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\nabcde")) << got;

  // Empty lines before a request line are skipped.
  EXPECT_TRUE(roundTrip("\r\n\r\nGET /hello HTTP/1.1\r\nConnection: close\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(roundTrip("GET /hello HTTP/1.1\r\n\r\n\r\nGET /length HTTP/1.1\r\nConnection: close\r\n\r\n")
                  .ends_with("\r\n\r\nabcde"));

  // Another major version than 1 is not spoken here.
  for (std::string version : {"HTTP/2.0", "HTTP/3.0", "HTTP/0.9"}) {
    EXPECT_EQ(roundTrip("GET /hello " + version + "\r\n\r\n"),
              "HTTP/1.1 505 HTTP Version Not Supported\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Connection: close\r\n\r\n505 HTTP Version Not Supported")
        << version;
  }
  // A later minor version of 1 is answered as 1.1.
  EXPECT_TRUE(roundTrip("GET /hello HTTP/1.2\r\nConnection: close\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
}

// Collects what reaches the failure reporter while it lives.
class failureLog {
 public:
  failureLog() { runtime::SetFailureReporter(record); }
  ~failureLog() { runtime::SetFailureReporter(nullptr); }
  static std::vector<std::string> lines() {
    std::lock_guard lock(mutex());
    return std::exchange(lines_, {});
  }

 private:
  static void record(std::string_view where, std::string_view what) {
    std::lock_guard lock(mutex());
    lines_.push_back(std::string(where) + ": " + std::string(what));
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static inline std::vector<std::string> lines_;
};

TEST_F(ServerTest, AHandlerThatRaisesEndsItsConnectionOnly) {
  failureLog log;
  const std::string next = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(roundTrip("GET /throw HTTP/1.1\r\n\r\n" + next),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
            "500 Internal Server Error");
  EXPECT_TRUE(roundTrip("GET /outofmemory HTTP/1.1\r\n\r\n" + next).starts_with("HTTP/1.1 500 Internal Server Error\r\n"));
  // Once part of the answer went out, the client learns of the fault by
  // the connection's end before the last chunk.
  EXPECT_TRUE(roundTrip("GET /throwlate HTTP/1.1\r\n\r\n" + next).ends_with("\r\n\r\n4\r\npart\r\n"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"http-conn: boom", "http-conn: std::bad_alloc", "http-conn: late boom"}));
  EXPECT_TRUE(roundTrip(next).starts_with("HTTP/1.1 200 OK\r\n"));
}

// Each answer is one well-framed message, or the last thing on its
// connection: a request pipelined behind one whose handler broke its
// framing gets no answer, so no client takes one answer for another's.
TEST_F(ServerTest, AHandlerCannotBreakTheFramingOfItsAnswers) {
  failureLog log;
  const std::string next = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
  const std::string refused =
      "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
      "500 Internal Server Error";
  struct Case {
    std::string query, response, record;
  } cases[] = {
      {"zerolength", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n", ""},
      {"overrun", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nabc", ""},
      {"short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nabc", ""},
      {"crlfname", refused, "http-conn: response header field name \"X-A\\x0d\\x0aSet-Cookie\" is not a token"},
      {"emptyname", refused, "http-conn: response header field name \"\" is not a token"},
      {"spacename", refused, "http-conn: response header field name \"X A\" is not a token"},
      {"crlfvalue", refused, "http-conn: response header field X-Value has a control byte in its value"},
      {"nulvalue", refused, "http-conn: response header field X-Value has a control byte in its value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundTrip("GET /framing?" + c.query + " HTTP/1.1\r\n\r\n" + next), c.response) << c.query;
    EXPECT_EQ(log.lines(), c.record.empty() ? std::vector<std::string>() : std::vector<std::string>{c.record}) << c.query;
  }
  // A HEAD request's refusal has no body either.
  EXPECT_EQ(roundTrip("HEAD /framing?nulvalue HTTP/1.1\r\n\r\n" + next),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n");
  (void)log.lines();

  // A tab is a value's own; an interim status is refused and the answer
  // is the final one chosen after it. Both keep the connection.
  std::string kept = roundTrip("GET /framing?tabvalue HTTP/1.1\r\n\r\nGET /framing?early HTTP/1.1\r\n\r\n" + next);
  EXPECT_TRUE(kept.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nX-Value: a\tb\r\n")) << kept;
  EXPECT_NE(kept.find("\r\n0\r\n\r\nHTTP/1.1 201 Created\r\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("HTTP/1.1 103"), std::string::npos) << kept;
  EXPECT_TRUE(kept.ends_with("6\r\nhello\n\r\n0\r\n\r\n")) << kept;
  EXPECT_EQ(log.lines(), std::vector<std::string>{"http: WriteHeader with informational status 103 refused"});
}

TEST_F(ServerTest, RequestRoomIsTakenAsBodiesArriveAndThenRefusedPastTheBudget) {
  const std::string announce = "POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(kMaxBody) + "\r\n";
  const std::string expecting = announce + "Expect: 100-continue\r\n\r\n";
  // Headers that announce the largest body and send none of it hold no
  // room, with or without asking to be told to go on.
  std::vector<std::unique_ptr<client>> announcers;
  for (size_t i = 0; i < 2 * kMaxBufferedRequestBytes / kMaxBody; ++i) {
    announcers.push_back(std::make_unique<client>(port_));
    if (i % 2 == 0) {
      announcers.back()->send(announce + "\r\n");
    } else {
      announcers.back()->send(expecting);
      ASSERT_EQ(announcers.back()->readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    }
  }
  std::this_thread::sleep_for(200ms);  // for the server to read the last headers
  EXPECT_TRUE(roundTrip("POST /echo HTTP/1.1\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc")
                  .ends_with("POST /echo? [] abc\r\n0\r\n\r\n"));
  {
    client c(port_);
    c.send(expecting);
    EXPECT_EQ(c.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  }
  announcers.clear();

  // Bodies that come hold their room: past the budget a client is not
  // told to go on, but to come back.
  std::vector<std::unique_ptr<client>> holders;
  for (size_t held = 0; held + kMaxBody <= kMaxBufferedRequestBytes - (1 << 20); held += kMaxBody) {
    holders.push_back(std::make_unique<client>(port_));
    holders.back()->send(announce + "\r\n" + std::string(kMaxBody - 1, 'x'));
  }
  auto answerTo = [](const std::string& request) {
    client c(port_);
    c.send(request);
    return c.readUntil("\r\n\r\n");
  };
  const std::string unavailable = "HTTP/1.1 503 Service Unavailable\r\n";
  std::string answer;
  for (int attempt = 0; attempt < 100 && !answer.starts_with(unavailable); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms);  // for the server to read the bodies
    answer = answerTo(expecting);
  }
  EXPECT_TRUE(answer.starts_with(unavailable)) << answer;
  // The room comes back when the holders go.
  holders.clear();
  for (int attempt = 0; attempt < 100 && !answer.starts_with("HTTP/1.1 100 Continue"); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(100ms);
    answer = answerTo(expecting);
  }
  EXPECT_EQ(answer, "HTTP/1.1 100 Continue\r\n\r\n");
}

// A server of its own for each test, which serves at most kPlaces
// connections at once, with progress bounds short enough for a test.
class ServerLimits : public ::testing::Test {
 protected:
  static constexpr size_t kPlaces = 4;
  using clock = std::chrono::steady_clock;

  static ServeOptions shortBounds() {
    ServeOptions o;
    o.MaxConnections = kPlaces;
    o.HeaderBound = 300ms;
    o.BodyBound = 300ms;
    o.IdleBound = 500ms;
    o.WriteBound = 300ms;
    o.PlaceBound = 5s;
    return o;
  }

  void serve(ServeOptions options) {
    // Each server lives on, unused, once its test is over.
    auto* mux = new ServeMux();
    EXPECT_FALSE(mux->Handle("/hello", [](ResponseWriter& w, Request&) { (void)w.Write("hello\n"); }));
    EXPECT_FALSE(mux->Handle("/held", [held = held_.get_future().share()](ResponseWriter& w, Request&) {
      held.wait_for(10s);
      (void)w.Write("held\n");
    }));
    // A wait longer than the write bound before the answer, as a profile's.
    EXPECT_FALSE(mux->Handle("/pause", [](ResponseWriter& w, Request&) {
      std::this_thread::sleep_for(1s);
      (void)w.Write("paused\n");
    }));
    EXPECT_FALSE(mux->Handle("/big", [](ResponseWriter& w, Request&) {
      const std::string part(256 << 10, 'b');
      for (int i = 0; i < 16; ++i) {
        if (w.Write(part)) return;
      }
    }));
    Result<std::unique_ptr<Listener>> listening = Listen("tcp", "127.0.0.1:0");
    ASSERT_TRUE(listening.ok()) << listening.error().message();
    port_ = testing::PortOf((*listening)->Addr());
    std::thread([l = std::move(*listening), mux, options] {
      (void)Serve(*l, [mux](ResponseWriter& w, Request& r) { mux->ServeHTTP(w, r); }, options);
    }).detach();
  }

  // Asks for /hello on c's connection, which stays open; whether the answer came whole.
  static bool answered(client& c) {
    c.send("GET /hello HTTP/1.1\r\n\r\n");
    std::string got = c.readUntil("0\r\n\r\n");
    return got.starts_with("HTTP/1.1 200 OK\r\n") && got.ends_with("6\r\nhello\n\r\n0\r\n\r\n");
  }

  // How long f takes.
  template <class F>
  static clock::duration timed(F&& f) {
    auto start = clock::now();
    f();
    return clock::now() - start;
  }

  std::promise<void> held_;  // lets the handler of /held answer
  const std::string unavailable_ =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
      "503 Service Unavailable";
  const std::string timedOut_ =
      "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
      "408 Request Timeout";
  int port_ = 0;
};

TEST_F(ServerLimits, ANewClientTakesThePlaceOfTheConnectionIdleLongest) {
  ServeOptions options = shortBounds();
  options.HeaderBound = options.IdleBound = 10s;
  serve(options);
  // Idle longest first: c, d, then b, whose second request came last;
  // silent has carried no request and is not idle.
  client silent(port_), b(port_), c(port_), d(port_);
  for (client* x : {&b, &c, &d, &b}) {
    ASSERT_TRUE(answered(*x));
    // A connection waits for its next request only once its thread is done
    // with the answer, which the client may have read before that; on a
    // busy machine the next one's could be done first.
    std::this_thread::sleep_for(200ms);
  }
  client e(port_);
  EXPECT_TRUE(answered(e));
  EXPECT_TRUE(c.awaitClose());
  client f(port_);
  EXPECT_TRUE(answered(f));
  EXPECT_TRUE(d.awaitClose());
  // The others kept their connections.
  for (client* x : {&silent, &b, &e, &f}) EXPECT_TRUE(answered(*x));
}

// A connection that has not yet carried a request, or is in the middle of
// one, keeps its place; the newcomer waits for the next to come free,
// which the answer going out meanwhile frees by saying it is the last.
TEST_F(ServerLimits, OnlyConnectionsBetweenRequestsGiveTheirPlaceUp) {
  ServeOptions options = shortBounds();
  options.HeaderBound = 10s;
  serve(options);
  std::vector<std::unique_ptr<client>> fresh;
  for (size_t i = 0; i < kPlaces; ++i) fresh.push_back(std::make_unique<client>(port_));
  std::this_thread::sleep_for(200ms);  // for the server to take them
  client waiting(port_);
  waiting.send("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(200ms);
  fresh[0]->send("GET /hello HTTP/1.1\r\n\r\n");
  EXPECT_EQ(fresh[0]->readAll(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
            "Connection: close\r\n\r\n6\r\nhello\n\r\n0\r\n\r\n");
  EXPECT_TRUE(waiting.readAll().ends_with("6\r\nhello\n\r\n0\r\n\r\n"));
  for (size_t i = 1; i < kPlaces; ++i) EXPECT_TRUE(answered(*fresh[i])) << i;
}

TEST_F(ServerLimits, ConnectionsInTheMiddleOfARequestKeepTheirPlace) {
  ServeOptions options = shortBounds();
  options.HeaderBound = 10s;
  options.PlaceBound = 500ms;
  serve(options);
  // Three clients have sent part of their header, the fourth waits for
  // its handler.
  std::vector<std::unique_ptr<client>> partial;
  for (size_t i = 0; i + 1 < kPlaces; ++i) {
    partial.push_back(std::make_unique<client>(port_));
    partial.back()->send("GET /hello HTTP/1.1\r\nConnection: close\r\n");
  }
  client held(port_);
  held.send("GET /held HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::this_thread::sleep_for(200ms);  // for the server to read what they sent

  // A fifth waits for a place as long as the bound says, and is then told
  // to come back, whether or not its request came before.
  std::string refused;
  auto waited = timed([&] { refused = testing::RoundTrip(port_, "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n"); });
  EXPECT_EQ(refused, unavailable_);
  EXPECT_GE(waited, 450ms);
  client silent(port_);
  EXPECT_EQ(silent.readAll(), unavailable_);

  // Each of the four is served to its end.
  for (auto& p : partial) {
    p->send("\r\n");
    EXPECT_TRUE(p->readAll().ends_with("6\r\nhello\n\r\n0\r\n\r\n"));
  }
  held_.set_value();
  EXPECT_TRUE(held.readAll().ends_with("5\r\nheld\n\r\n0\r\n\r\n"));
  // Their places, free again, are taken by the next client.
  client next(port_);
  EXPECT_TRUE(answered(next));
}

// Clients that hold a place without making progress lose it within the
// bounds, while one that connects meanwhile waits for a place and is served.
TEST_F(ServerLimits, ClientsThatMakeNoProgressAreCutOff) {
  serve(shortBounds());
  // Every place taken by a client that sent one byte.
  std::vector<std::unique_ptr<client>> oneByte;
  for (size_t i = 0; i < kPlaces; ++i) {
    oneByte.push_back(std::make_unique<client>(port_));
    oneByte.back()->send("G");
  }
  client newcomer(port_);
  std::string got;
  EXPECT_LT(timed([&] {
              newcomer.send("GET /hello HTTP/1.1\r\n\r\n");
              got = newcomer.readUntil("0\r\n\r\n");
            }),
            3s);
  EXPECT_TRUE(got.ends_with("6\r\nhello\n\r\n0\r\n\r\n")) << got;
  for (auto& c : oneByte) EXPECT_EQ(c->readAll(), timedOut_);

  // A header sent a byte at a time is cut off at the bound of its first
  // byte, not of its last.
  client trickle(port_);
  auto took = timed([&] {
    for (char ch : std::string("GET /hello H")) {
      trickle.send(std::string(1, ch));
      std::this_thread::sleep_for(50ms);
    }
  });
  EXPECT_GT(took, 500ms);
  EXPECT_EQ(trickle.readAll(), timedOut_);

  // A body that stops, a new connection that sends nothing, and a
  // connection idle after its answer.
  client body(port_), silent(port_), idle(port_);
  body.send("POST /hello HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  ASSERT_TRUE(answered(idle));
  EXPECT_EQ(body.readAll(), timedOut_);
  EXPECT_EQ(silent.readAll(), "");
  auto idleFor = timed([&] { EXPECT_TRUE(idle.awaitClose()); });
  EXPECT_LT(idleFor, 3s);

  // A wait before the first byte of an answer is no stall.
  EXPECT_TRUE(testing::RoundTrip(port_, "GET /pause HTTP/1.1\r\nConnection: close\r\n\r\n").ends_with("paused\n\r\n0\r\n\r\n"));
}

TEST_F(ServerLimits, AClientThatTakesNoByteOfItsAnswersIsCutOff) {
  ServeOptions options = shortBounds();
  options.MaxConnections = 1;
  serve(options);
  client pipeliner(port_);
  std::string requests;
  for (int i = 0; i < 20; ++i) requests += "GET /big HTTP/1.1\r\n\r\n";
  pipeliner.send(requests);
  std::this_thread::sleep_for(200ms);
  // Its place comes free although it never reads.
  client newcomer(port_);
  EXPECT_LT(timed([&] { EXPECT_TRUE(answered(newcomer)); }), 3s);
  // It got part of the first answers only.
  EXPECT_LT(pipeliner.readAll().size(), size_t{20} * (4 << 20));
}

TEST_F(ServerLimits, NewClientsWaitForAPlaceTwiceAsManyAsThereArePlaces) {
  ServeOptions options = shortBounds();
  options.MaxConnections = 2;
  options.PlaceBound = 2s;
  serve(options);
  std::vector<std::unique_ptr<client>> waiting;
  for (int i = 0; i < 6; ++i) {
    waiting.push_back(std::make_unique<client>(port_));
    waiting.back()->send(i < 2 ? "GET /held HTTP/1.1\r\nConnection: close\r\n\r\n"
                               : "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::this_thread::sleep_for(100ms);
  }
  // Two hold the places and four wait: a seventh is told at once.
  std::string refused;
  EXPECT_LT(timed([&] { refused = testing::RoundTrip(port_, "GET /hello HTTP/1.1\r\n\r\n"); }), 1s);
  EXPECT_EQ(refused, unavailable_);
  std::this_thread::sleep_for(500ms);
  held_.set_value();
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(waiting[i]->readAll().ends_with(i < 2 ? "held\n\r\n0\r\n\r\n" : "hello\n\r\n0\r\n\r\n")) << i;
}

TEST_F(ServerTest, AtTheDescriptorLimitANewClientIsToldToComeBack) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' checks open a pipe to test that memory is readable;
  // with no descriptor left they take every object for a bad one.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  // The clients' sockets are made while descriptors are free.
  constexpr int kRefused = 20;
  std::vector<int> sockets;
  for (int i = 0; i <= kRefused; ++i) {
    sockets.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(sockets.back(), 0);
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The connections of earlier tests close on the server's threads; one
  // closed later would give the server a descriptor back. So first the
  // count of open descriptors settles.
  auto open = [] {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
  };
  std::vector<int> before = open();
  for (int settled = 0, round = 0; settled < 5 && round < 100; ++round) {
    std::this_thread::sleep_for(100ms);
    std::vector<int> now = open();
    settled = now.size() == before.size() ? settled + 1 : 0;
    before = std::move(now);
  }
  // No descriptor is left to the process: the limit is just past the
  // highest one open, and the free ones below it are taken.
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(*std::max_element(before.begin(), before.end()) + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
  // The server waits in accept, which holds the descriptor the next
  // connection gets: the first client is served, and keeps its connection
  // (and so the descriptor) open. The others come when none is left, one
  // after another, while two threads take every descriptor that comes free
  // (each client's own, as it closes, among them).
  const std::string hello = "GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n";
  client first(port_, sockets[0]);
  first.send("GET /hello HTTP/1.1\r\n\r\n");
  std::string served = first.readUntil("0\r\n\r\n");
  std::atomic<bool> stealing{true};
  std::mutex stolenMutex;
  std::vector<int> stolen;
  std::vector<std::thread> thieves;
  for (int i = 0; i < 2; ++i) {
    thieves.emplace_back([&] {
      while (stealing.load()) {
        int fd = ::dup(0);
        if (fd < 0) continue;
        std::lock_guard lock(stolenMutex);
        stolen.push_back(fd);
      }
    });
  }
  std::vector<std::string> answers;
  for (int i = 1; i <= kRefused; ++i) {
    client other(port_, sockets[i]);
    other.send(hello);
    answers.push_back(other.readAll());
  }
  stealing.store(false);
  for (std::thread& thief : thieves) thief.join();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : taken) ::close(fd);
  for (int fd : stolen) ::close(fd);
  EXPECT_TRUE(served.starts_with("HTTP/1.1 200 OK\r\n")) << served;
  const std::string unavailable =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
      "503 Service Unavailable";
  // Each is told to come back; one that finds a descriptor its own client
  // side freed just before is served instead. None is left without a word.
  for (const std::string& answer : answers) {
    EXPECT_TRUE(answer == unavailable || answer.ends_with("6\r\nhello\n\r\n0\r\n\r\n")) << answer;
  }
  EXPECT_GT(std::count(answers.begin(), answers.end(), unavailable), 0);
  // With descriptors back, clients are served again.
  EXPECT_TRUE(roundTrip(hello).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ServerTest, AClientThatLeavesMidRequestDisturbsNobody) {
  for (std::string partial : {"", "GET /hel", "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"}) {
    client c(port_);
    c.send(partial);
    c.close();
  }
  EXPECT_TRUE(roundTrip("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ServerTest, WritesReachTheClientAsTheyAreMade) {
  client c(port_);
  c.send("GET /stream HTTP/1.1\r\nConnection: close\r\n\r\n");
  std::string first = c.readUntil("first\r\n");
  EXPECT_TRUE(first.ends_with("5\r\nfirst\r\n")) << first;
  streamGate().set_value();
  EXPECT_EQ(c.readAll(), "6\r\nsecond\r\n0\r\n\r\n");
}

TEST_F(ServerTest, ATraceRecordsEachRequest) {
  std::string trace;
  ASSERT_FALSE(prof::StartTrace([&trace](std::string_view s) { trace += s; }));
  std::string answer = roundTrip("GET /nosuch%20x HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 ")) << answer;
  prof::StopTrace();
  EXPECT_TRUE(prof::testing::JqHolds(
      trace, R"(any(.traceEvents[]; .ph == "X" and .cat == "http" and .name == "GET /nosuch x" and )"
             R"((.dur | type) == "number" and .args == {"method": "GET", "path": "/nosuch x", "status": "404"}))"))
      << trace.substr(0, 2000);
}

TEST_F(ServerTest, AHandlerHearsThatItsClientLeft) {
  client c(port_);
  c.send("GET /wait HTTP/1.1\r\n\r\n");
  std::this_thread::sleep_for(200ms);
  c.close();
  auto result = waitResult().get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  waited w = result.get();
  EXPECT_FALSE(w.full);
  EXPECT_LT(w.took, 10s);
}

}  // namespace
}  // namespace cliframe::http
