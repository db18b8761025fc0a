/*
 * Drives the profiling HTTP endpoints without a network: each test builds a request, passes it
 * through a multiplexer and compares the recorded status, headers and body with exact expected
 * values. Most tests are tables of cases run in a loop, so new behaviour is usually covered by a
 * new row. The CPU profiler and the tracer are shared by the whole process, so a test that starts
 * one must stop it before the next user comes. Special readers and response writers stand in for
 * clients that read slowly, leave early or have gone. Several tests measure real time and take
 * seconds to run.
 */
#include "cliframe/pprof/pprof.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <span>
#include <regex>
#include <thread>

#include "cliframe/pprof/internal/index_template.hpp"
#include "cliframe/pprof/internal/pprof_parts.hpp"
#include "cliframe/runtime/process_args.hpp"
#include "cliframe/http/response_recorder.hpp"
#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/symbol.hpp"
#include "cliframe/prof/trace.hpp"

namespace cliframe::pprof {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A function of this program whose address the symbol lookup must name.
[[gnu::noinline]] int pprofLookupTarget(int x) { return x * 3 + 1; }

// One byte past the entry, so that the lookup has to find the function containing the address and
// cannot succeed by matching entry points alone.
uintptr_t targetAddress() { return reinterpret_cast<uintptr_t>(&pprofLookupTarget) + 1; }

// The upper-case form changes the prefix as well as the digits, as in 0X4F1A, so it tests that the
// parser accepts both. Sixteen digits, the prefix and the terminator take 19 bytes, well within
// the buffer.
std::string hexOf(uintptr_t a, bool upper = false) {
  char text[32];
  std::snprintf(text, sizeof text, upper ? "0X%lX" : "0x%lx", static_cast<unsigned long>(a));
  return text;
}

// The endpoints on a multiplexer of their own; requests go through it as
// a server would send them.
class PprofTest : public ::testing::Test {
 protected:
  // An Error converts to true when it holds a failure, so ASSERT_FALSE here means that
  // registration succeeded. The same reading applies to the other calls that return an Error.
  void SetUp() override { ASSERT_FALSE(registerPprof(mux_)); }

  // The body is set even for a GET, to an empty reader, so a handler can read it whatever the
  // method. A target that does not parse fails the test here.
  http::Request request(std::string method, std::string target, std::string body = "") {
    http::Request r;
    EXPECT_FALSE(http::NewRequest(method, target, &r));
    r.Body = http::StringReader(std::move(body));
    return r;
  }
  // Finish runs before the recorder is handed back, so callers look at a completed response.
  http::ResponseRecorder serve(http::Request& r) {
    http::ResponseRecorder w;
    mux_.ServeHTTP(w, r);
    (void)w.Finish();
    return w;
  }
  http::ResponseRecorder get(std::string target) {
    http::Request r = request("GET", std::move(target));
    return serve(r);
  }

  // googletest builds a new fixture for each test, so every test starts with one registration on a
  // fresh multiplexer.
  http::ServeMux mux_;
};

TEST_F(PprofTest, TheIndexListsTheProfilesByNameWithLinks) {
  http::ResponseRecorder w = get("/debug/pprof/");
  EXPECT_EQ(w.Code(), 200);
  EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(w.ResultHeaders().Has("X-Content-Type-Options"));
  const std::string& page = w.Body();
  EXPECT_THAT(page, HasSubstr("<title>/debug/pprof/</title>"));
  EXPECT_THAT(page, HasSubstr("/debug/pprof/<br>\n<br>\nprofiles:<br>\n<table>\n"));
  size_t last = 0;
  // The names are listed in alphabetical order, and each link must start after the previous one.
  // ASSERT_NE leaves the test before a missing link could store npos in last and spoil the later
  // comparisons.
  for (std::string name : {"allocs", "block", "goroutine", "heap", "mutex", "threadcreate"}) {
    std::string link = "<td><a href=\"" + name + "?debug=1\">" + name + "</a>\n";
    size_t at = page.find(link);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GT(at, last) << name << " out of order";
    last = at;
  }
  EXPECT_THAT(page, HasSubstr("<a href=\"goroutine?debug=2\">full goroutine stack dump</a>"));
}

// The same name is written in two ways: percent-encoded in the link and HTML-escaped in the
// visible text. So "a/b?c#d e" becomes a%2Fb%3Fc%23d%20e in the href, where the slash, question
// mark and hash would otherwise end the path segment, but stays as it is in the text, where none
// of them is special.
TEST(IndexTemplate, EscapesNamesAndCountsForTheirPlace) {
  EXPECT_EQ(internal::IndexTemplate::Name(), "index");
  std::string page = internal::indexTmpl.Execute({{"<b>&\"x'", 5}, {"a/b?c#d e", -1}, {"javascript:alert(1)", 0}});
  EXPECT_THAT(page, HasSubstr("<tr><td align=right>5<td><a href=\"%3Cb%3E%26%22x%27?debug=1\">&lt;b&gt;&amp;&#34;x&#39;</a>\n"));
  EXPECT_THAT(page, HasSubstr("<tr><td align=right>-1<td><a href=\"a%2Fb%3Fc%23d%20e?debug=1\">a/b?c#d e</a>\n"));
  // With its colon encoded as %3A the name cannot be read as a URL scheme, so the link stays
  // relative to the index page.
  EXPECT_THAT(page, HasSubstr("<a href=\"javascript%3Aalert%281%29?debug=1\">"));
}

// The debug parameter picks the form. Absent or unparsable, as in debug=abc, it gives the binary
// attachment; any other number in the table gives text, including -1 and 99999999999, which does
// not fit 32 bits. An unparsable gc is ignored and does not fail the request.
TEST_F(PprofTest, NamedProfilesAnswerInTheirFormAndHeaders) {
  struct Case {
    std::string target;
    std::string contentType, disposition;
  } cases[] = {
      {"/debug/pprof/heap", "application/octet-stream", "attachment; filename=\"heap\""},
      {"/debug/pprof/heap?debug=abc&gc=x", "application/octet-stream", "attachment; filename=\"heap\""},
      {"/debug/pprof/heap?debug=1&gc=1", "text/plain; charset=utf-8", ""},
      {"/debug/pprof/allocs?debug=-1", "text/plain; charset=utf-8", ""},
      {"/debug/pprof/goroutine?debug=2", "text/plain; charset=utf-8", ""},
      {"/debug/pprof/threadcreate?debug=99999999999", "text/plain; charset=utf-8", ""},
      {"/debug/pprof/block", "application/octet-stream", "attachment; filename=\"block\""},
      {"/debug/pprof/mutex?debug=1", "text/plain; charset=utf-8", ""},
  };
  for (const Case& c : cases) {
    http::ResponseRecorder w = get(c.target);
    EXPECT_EQ(w.Code(), 200) << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), c.contentType) << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("Content-Disposition"), c.disposition) << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_FALSE(w.ResultHeaders().Has("X-Go-Pprof")) << c.target;
    EXPECT_FALSE(w.Body().empty()) << c.target;
  }
  // The goroutine dump at level 2 names this thread's stack.
  EXPECT_THAT(get("/debug/pprof/goroutine?debug=2").Body(), HasSubstr("PprofTest"));
}

// Whatever follows /debug/pprof/ is taken whole as a profile name, with case counting, so heap/x
// and Heap are both unknown. The command line has a pattern for its exact path, so cmdline/x falls
// to the index handler as well. X-Go-Pprof tells these answers from the multiplexer's own 404.
TEST_F(PprofTest, OtherPathsGetNotFound) {
  struct Case {
    std::string target;
    std::string body;
    bool fromPprof;  // answered by serveError rather than the multiplexer
  } cases[] = {
      {"/debug/pprof/nosuch", "Unknown profile\n", true},
      {"/debug/pprof/heap/x", "Unknown profile\n", true},
      {"/debug/pprof/Heap", "Unknown profile\n", true},
      {"/debug/other", "404 page not found\n", false},
      {"/debug/pprof/cmdline/x", "Unknown profile\n", true},
  };
  for (const Case& c : cases) {
    http::ResponseRecorder w = get(c.target);
    EXPECT_EQ(w.Code(), 404) << c.target;
    EXPECT_EQ(w.Body(), c.body) << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8") << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff") << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("X-Go-Pprof"), c.fromPprof ? "1" : "") << c.target;
  }
  // Without the trailing slash the multiplexer redirects to the index, and the query must survive
  // the redirect.
  http::ResponseRecorder w = get("/debug/pprof?x=1");
  EXPECT_EQ(w.Code(), 301);
  EXPECT_EQ(w.ResultHeaders().Get("Location"), "/debug/pprof/?x=1");
}

TEST_F(PprofTest, TheCommandLineIsTheArgumentsJoinedByNul) {
  runtime::SetProcessArgs({"./basic", "sleep", "--duration", "2s"});
  http::ResponseRecorder w = get("/debug/pprof/cmdline");
  EXPECT_EQ(w.Code(), 200);
  // The length is given because a plain C string would end at the first NUL: 7 + 5 + 10 + 2
  // characters and 3 separators make 27. The last separator is written \000 since \02 would be
  // read as a single octal escape.
  EXPECT_EQ(w.Body(), std::string("./basic\0sleep\0--duration\0002s", 27));
  EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff");
  runtime::SetProcessArgs({"prog", "", "a b"});
  // An empty argument still gets its separator, so two NULs stand side by side: 4 + 1 + 0 + 1 + 3
  // = 9 bytes.
  EXPECT_EQ(get("/debug/pprof/cmdline").Body(), std::string("prog\0\0a b", 9));
}

// The lookup splits its input at plus signs and skips words that are no number or name no
// function. The count line reads 1 in every answer, however many addresses were found, so it says
// nothing about the lines after it.
TEST_F(PprofTest, SymbolLookupNamesTheFunctionsOfAddresses) {
  const uintptr_t a = targetAddress();
  auto f = prof::FunctionForAddress(a);
  ASSERT_TRUE(f.has_value()) << prof::LoadSymbolizer().message();
  ASSERT_THAT(f->name, HasSubstr("pprofLookupTarget"));
  // Answers print the address in lower-case hexadecimal whatever base it was asked in, so one
  // expected line serves the hexadecimal, octal and decimal cases.
  const std::string line = hexOf(a) + " " + f->name + "\n";
  char octal[32], decimal[32];
  std::snprintf(octal, sizeof octal, "0%lo", static_cast<unsigned long>(a));
  std::snprintf(decimal, sizeof decimal, "%lu", static_cast<unsigned long>(a));
  // The long bodies probe the limit on a single word: 4095 zeros and a plus sign still pass and
  // the next word is looked up, while 5000 digits without a separator end the answer with an error
  // line under status 200. In the last row, 18446744073709551616 is 2 to the 64th, one more than
  // 64 bits can hold.
  struct Case {
    std::string method, target, body, answer;
  } cases[] = {
      {"GET", "/debug/pprof/symbol", "", "num_symbols: 1\n"},
      {"GET", "/debug/pprof/symbol?" + hexOf(a) + "+0", "", "num_symbols: 1\n" + line},
      {"GET", "/debug/pprof/symbol?" + hexOf(a, true), "", "num_symbols: 1\n" + line},
      {"GET", "/debug/pprof/symbol?" + std::string(octal) + "+" + decimal, "", "num_symbols: 1\n" + line + line},
      {"GET", "/debug/pprof/symbol?0x1+junk++" + hexOf(a) + "+", "", "num_symbols: 1\n" + line},
      // The query is not decoded: "%2B" separates nothing, and the word fails.
      {"GET", "/debug/pprof/symbol?" + hexOf(a) + "%2B0", "", "num_symbols: 1\n"},
      // A POST reads its body alone: the address in the query is not looked up.
      {"POST", "/debug/pprof/symbol?" + hexOf(a), hexOf(a) + "+0", "num_symbols: 1\n" + line},
      {"PUT", "/debug/pprof/symbol?" + hexOf(a), "0x1", "num_symbols: 1\n" + line},
      {"POST", "/debug/pprof/symbol", std::string(5000, '7'), "num_symbols: 1\nreading request: buffer full\n"},
      {"POST", "/debug/pprof/symbol", std::string(4095, '0') + "+" + hexOf(a), "num_symbols: 1\n" + line},
      {"GET", "/debug/pprof/symbol?18446744073709551616+-1+0x+08", "", "num_symbols: 1\n"},
  };
  for (const Case& c : cases) {
    http::Request r = request(c.method, c.target, c.body);
    http::ResponseRecorder w = serve(r);
    EXPECT_EQ(w.Code(), 200) << c.method << " " << c.target.substr(0, 80);
    EXPECT_EQ(w.Body(), c.answer) << c.method << " " << c.target.substr(0, 80);
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff");
  }
}

// A body of count times word, read piece by piece; once half of it is
// read, it notes how much of the answer the client had by then.
class HalfwayWatcher : public http::Reader {
 public:
  HalfwayWatcher(std::string word, size_t count, const http::ResponseRecorder* w) : w_(w) {
    for (size_t i = 0; i < count; ++i) text_ += word;
  }
  // The note is taken on entry, before more input is handed out, so it counts only output caused
  // by earlier reads. With 1000 bytes of text and a 400-byte buffer, calls begin at 0, 400 and
  // 800, and the third takes the note. A negative heard_ means no note yet. At the end the call
  // returns 0 and leaves the Error untouched.
  size_t Read(std::span<char> buffer, Error*) override {
    if (pos_ >= text_.size() / 2 && heard_ < 0) heard_ = static_cast<long>(w_->Body().size());
    size_t n = std::min(buffer.size(), text_.size() - pos_);
    std::memcpy(buffer.data(), text_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  long heard() const { return heard_; }

 private:
  // Not owned: the recorder must stay alive for as long as the body is being read.
  const http::ResponseRecorder* w_;
  std::string text_;
  size_t pos_ = 0;
  long heard_ = -1;
};

// A handler that collected its whole answer first would leave heard() at 0 or close to it. Perfect
// streaming would have about half the answer out at the halfway mark; asking for a quarter leaves
// some 128 KiB that may still sit in buffers.
TEST_F(PprofTest, SymbolLookupAnswersAsItReads) {
  const uintptr_t a = targetAddress();
  auto f = prof::FunctionForAddress(a);
  ASSERT_TRUE(f.has_value()) << prof::LoadSymbolizer().message();
  const std::string line = hexOf(a) + " " + f->name + "\n";
  // Sized by the answer, not the input: 8 times 64 KiB is 524288 bytes, so a 64-byte line would
  // give 8192 words.
  const size_t count = 8 * (64 << 10) / line.size();
  http::Request r = request("POST", "/debug/pprof/symbol");
  http::ResponseRecorder w;
  auto body = std::make_unique<HalfwayWatcher>(hexOf(a) + "+", count, &w);
  // Taken before the move. Moving the pointer hands over ownership without relocating the object,
  // so the reference holds while the request keeps its body.
  const HalfwayWatcher& watcher = *body;
  r.Body = std::move(body);
  mux_.ServeHTTP(w, r);
  std::string expected = "num_symbols: 1\n";
  for (size_t i = 0; i < count; ++i) expected += line;
  EXPECT_EQ(w.Body(), expected);
  // Halfway through the input, most of the first half's lines were out.
  EXPECT_GT(watcher.heard(), static_cast<long>(expected.size() / 4));
}

TEST_F(PprofTest, AProfileOrTraceIsAnAttachmentAndRefusesASecondUser) {
  struct Case {
    std::string name;
    std::string quick;  // a request that ends at once, or nearly
    std::string busy;   // one made while another user holds the recorder
    Error (*start)(Writer);
    void (*stop)();
    std::string refusal;
  } cases[] = {
      // A negative period ends at once, with a whole profile.
      {"profile", "/debug/pprof/profile?seconds=-5", "/debug/pprof/profile?seconds=1", prof::StartCPUProfile,
       prof::StopCPUProfile, "Could not enable CPU profiling: cpu profiling already in use\n"},
      {"trace", "/debug/pprof/trace?seconds=0.01", "/debug/pprof/trace?seconds=5", prof::StartTrace, prof::StopTrace,
       "Could not enable tracing: tracing is already enabled\n"},
  };
  for (const Case& c : cases) {
    http::ResponseRecorder w = get(c.quick);
    ASSERT_EQ(w.Code(), 200) << c.name << ": " << w.Body();
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "application/octet-stream") << c.name;
    EXPECT_EQ(w.ResultHeaders().Get("Content-Disposition"), "attachment; filename=\"" + c.name + "\"");
    EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff") << c.name;
    EXPECT_FALSE(w.Body().empty()) << c.name;

    // Declared before the start call because the recorder writes into it through the callback
    // until it is stopped.
    std::string other;
    ASSERT_FALSE(c.start([&other](std::string_view s) { other += s; })) << c.name;
    w = get(c.busy);
    // Stopping comes before the checks and while other is still in scope; the next case and later
    // tests need the recorder free.
    c.stop();
    EXPECT_EQ(w.Code(), 500) << c.name;
    EXPECT_EQ(w.Body(), c.refusal);
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8") << c.name;
    EXPECT_EQ(w.ResultHeaders().Get("X-Go-Pprof"), "1") << c.name;
    // A refusal must not carry the attachment header of a successful answer, or a browser would
    // save the error text as a profile.
    EXPECT_FALSE(w.ResultHeaders().Has("Content-Disposition")) << c.name;
  }
}

// A client that takes the header but none of the body until released.
class StalledClient : public http::ResponseWriter {
 public:
  explicit StalledClient(std::shared_future<void> release) : release_(std::move(release)) {}
  // May be called once for each client, since a promise gives out its future a single time and
  // throws on a second request.
  std::future<void> reached() { return reached_.get_future(); }

 private:
  Error sendHeader(int, const http::Header&) override { return Error(); }
  Error sendBody(std::string_view) override {
    // Only the first piece of the body stalls. Later pieces pass straight through, which also
    // keeps set_value from being called twice, as that would throw. The flag needs no lock because
    // only the serving thread touches it.
    if (!stalled_) {
      stalled_ = true;
      reached_.set_value();
      release_.wait();
    }
    return Error();
  }
  Error sendFlush() override { return Error(); }

  std::shared_future<void> release_;
  std::promise<void> reached_;
  bool stalled_ = false;
};

// A client that stops reading holds only its own request: once the period
// is over the recorder is free, while the finished document waits for it.
TEST_F(PprofTest, AClientThatDoesNotReadHoldsTheRecorderOnlyForItsPeriod) {
  struct Case {
    std::string stalled, next;
  } cases[] = {
      {"/debug/pprof/profile?seconds=1", "/debug/pprof/profile?seconds=-5"},
      {"/debug/pprof/trace?seconds=0.2", "/debug/pprof/trace?seconds=0.01"},
  };
  for (const Case& c : cases) {
    std::promise<void> release;
    StalledClient client(release.get_future().share());
    std::future<void> reached = client.reached();
    http::Request r = request("GET", c.stalled);
    std::thread serving([&] { mux_.ServeHTTP(client, r); });
    // Once this is ready the handler is inside sendBody with its recording finished. The
    // ten-second bound lets the test go on and report a failure when nothing is ever sent.
    bool stalled = reached.wait_for(10s) == std::future_status::ready;
    // Made while the first client is still stalled, which is the point of the test: if the
    // recorder were still held, this would be answered with 500.
    http::ResponseRecorder next = get(c.next);
    // Release and join come before any check, because the serving thread waits for the release and
    // refers to client and r, which die at the end of the loop body.
    release.set_value();
    serving.join();
    EXPECT_TRUE(stalled) << c.stalled << ": nothing was sent";
    EXPECT_EQ(next.Code(), 200) << c.next << " after " << c.stalled << ": " << next.Body();
  }
}

// Serves target with a client that leaves after `leave`; returns how long
// the handler took.
std::chrono::steady_clock::duration timeWithClientLeaving(http::ServeMux& mux, const std::string& target,
                                                          std::chrono::milliseconds leave, int* code) {
  http::Request r;
  EXPECT_FALSE(http::NewRequest("GET", target, &r));
  std::stop_source gone;
  r.ClientGone = gone.get_token();
  // The predicate is constantly false, so the wait ends either after leave or when the jthread's
  // destructor requests a stop, which spares a quick handler's caller the rest of the wait. Both
  // ways lead to request_stop on gone; in the second the handler has already returned and its time
  // is taken. Being declared after gone, the thread is joined before gone is destroyed.
  std::jthread leaver([&gone, leave](std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, stop, leave, [] { return false; })) gone.request_stop();
  });
  http::ResponseRecorder w;
  auto start = std::chrono::steady_clock::now();
  mux.ServeHTTP(w, r);
  auto took = std::chrono::steady_clock::now() - start;
  *code = w.Code();
  return took;
}

// The client's departure at 3 s makes long periods testable: a 30 s default shows up as a run of
// about 3 s, still with status 200. A bad or negative period for a trace gives its default of 1 s,
// while a negative one for a profile ends at once, as other tests here rely on. The lower bounds
// sit 100 ms under the nominal time; the upper ones leave room for a loaded machine.
TEST_F(PprofTest, PeriodsComeFromSecondsOrTheirDefaults) {
  struct Case {
    std::string target;
    std::chrono::milliseconds atLeast, below;  // with the client leaving after 3 s
  } cases[] = {
      {"/debug/pprof/profile?seconds=1", 900ms, 2500ms},
      {"/debug/pprof/profile?seconds=abc", 2900ms, 6000ms},  // 30 s, cut short
      {"/debug/pprof/profile?seconds=1.5", 2900ms, 6000ms},  // whole seconds only: 30 s
      {"/debug/pprof/profile", 2900ms, 6000ms},
      {"/debug/pprof/trace?seconds=0.5", 400ms, 2000ms},
      {"/debug/pprof/trace?seconds=-3", 900ms, 2500ms},
      {"/debug/pprof/trace?seconds=x", 900ms, 2500ms},
      {"/debug/pprof/trace?seconds=nan", 900ms, 2500ms},
      {"/debug/pprof/trace?seconds=1e9", 2900ms, 6000ms},
  };
  for (const Case& c : cases) {
    int code = 0;
    auto took = timeWithClientLeaving(mux_, c.target, 3000ms, &code);
    EXPECT_EQ(code, 200) << c.target;
    EXPECT_GE(took, c.atLeast) << c.target;
    EXPECT_LT(took, c.below) << c.target;
  }
}

// A period equal to the timeout is already refused, as 10 against 10 s shows, since the answer is
// written after the period and would come too late. Negative and short periods pass.
TEST_F(PprofTest, APeriodReachingTheWriteTimeoutIsRefused) {
  struct Case {
    std::string target;
    int code;
  } cases[] = {
      {"/debug/pprof/profile?seconds=10", 400},
      {"/debug/pprof/profile?seconds=-1", 200},
      {"/debug/pprof/trace?seconds=10.5", 400},
      {"/debug/pprof/trace?seconds=0.01", 200},
  };
  for (const Case& c : cases) {
    http::Request r = request("GET", c.target);
    r.WriteTimeout = 10s;
    http::ResponseRecorder w = serve(r);
    EXPECT_EQ(w.Code(), c.code) << c.target;
    if (c.code == 400) {
      EXPECT_EQ(w.Body(), "profile duration exceeds server's WriteTimeout\n");
    }
  }
  http::Request none = request("GET", "/");
  // A request with no WriteTimeout set has no limit, however long the period.
  EXPECT_FALSE(internal::durationExceedsWriteTimeout(none, 1e12));
  none.WriteTimeout = 1500ms;
  EXPECT_FALSE(internal::durationExceedsWriteTimeout(none, 1.4));
  // Fractions count, and the bound itself is refused. 1.5 has an exact binary form, so the
  // comparison at equality does not hang on rounding.
  EXPECT_TRUE(internal::durationExceedsWriteTimeout(none, 1.5));
}

TEST_F(PprofTest, RegisteringTwiceIsRefusedByTheMultiplexer) {
  // SetUp has made the first registration, so this one is the second; the error names the index
  // pattern.
  EXPECT_EQ(registerPprof(mux_).message(), "multiple registrations for pattern /debug/pprof/");
}

// A response whose client is gone before anything reaches it.
class GoneWriter : public http::ResponseWriter {
 protected:
  // Failing at the header means that the handler's first write reports the error; this text is
  // what the test then looks for in the log line.
  Error sendHeader(int, const http::Header&) override { return NewError("write: the client closed the connection"); }
  Error sendBody(std::string_view) override { return Error(); }
  Error sendFlush() override { return Error(); }
};

TEST_F(PprofTest, AnIndexThatCannotBeWrittenGoesToStandardErrorWithTheDate) {
  http::Request r = request("GET", "/debug/pprof/");
  GoneWriter w;
  ::testing::internal::CaptureStderr();
  mux_.ServeHTTP(w, r);
  // Fetching the text also ends the capture, so it is done before the check, whose own output must
  // not be swallowed.
  std::string err = ::testing::internal::GetCapturedStderr();
  // regex_match must cover the whole text, so a second report or any other output on standard
  // error fails the test too.
  EXPECT_TRUE(std::regex_match(err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d write: the client closed the connection\n)")))
      << err;
}

}  // namespace
}  // namespace cliframe::pprof
