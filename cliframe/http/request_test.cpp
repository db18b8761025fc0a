/*
 * Checks how a request is built from a method and a target, how its form values are gathered from
 * body and query, and what ends WaitFor. The form tests get their request from formRequest and
 * call FormValue, whose first call reads the whole form; a later ParseForm returns the fault met
 * in that reading. An Error is true when it holds a failure, so EXPECT_FALSE around a call asks
 * for success.
 */
#include "cliframe/http/request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace cliframe::http {
namespace {

using namespace std::chrono_literals;

TEST(NewRequest, SplitsTheTargetAndDecodesOnlyThePath) {
  struct {
    const char* target;
    const char* path;
    const char* query;
  } cases[] = {
      {"/", "/", ""},
      {"/debug/pprof/heap?debug=1&gc=1", "/debug/pprof/heap", "debug=1&gc=1"},
      {"/a%20b%2Fc+d?q=%20+x", "/a b/c+d", "q=%20+x"},  // '+' is a space only in forms
      {"/a?b?c", "/a", "b?c"},
      {"/x?", "/x", ""},
      {"http://host:6061/debug/pprof/?x=1", "/debug/pprof/", "x=1"},
      {"HTTPS://host", "/", ""},
      {"http://host?x=1", "/", "x=1"},
  };
  for (const auto& c : cases) {
    Request r;
    ASSERT_FALSE(NewRequest("GET", c.target, &r)) << c.target;
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Path, c.path) << c.target;
    EXPECT_EQ(r.RawQuery, c.query) << c.target;
  }
}

TEST(NewRequest, RefusesTargetsItCannotServe) {
  for (const char* target : {"", "*", "debug/pprof", "ftp://host/x", "/%zz", "/a%2", "/a%"}) {
    Request r;
    // NewRequest fills a local request and moves it to *out as its last step, so a refusal leaves
    // this marker in place.
    r.Path = "untouched";
    EXPECT_TRUE(NewRequest("GET", target, &r)) << target;
    EXPECT_EQ(r.Path, "untouched") << target;
  }
  Request r;
  EXPECT_EQ(NewRequest("", "/", &r).message(), "missing request method");
}

// Builds a request with the given body, and with no Content-Type field at all when contentType is
// null. The header and body are set after NewRequest, which replaces the whole request when it
// succeeds. The check is an EXPECT because a fatal ASSERT cannot be used in a function that
// returns a value.
Request formRequest(const char* method, const char* target, const char* contentType, std::string body) {
  Request r;
  EXPECT_FALSE(NewRequest(method, target, &r));
  if (contentType) r.Headers.Set("Content-Type", contentType);
  r.Body = StringReader(std::move(body));
  return r;
}

TEST(Request, FormValueTakesTheFirstValueAndDecodesIt) {
  // Mixes a repeated name, a name without '=', an empty name ("=v"), an empty piece ("&&") and
  // escaped '=' and '&'; the last check shows that none of them counts as a fault.
  Request r = formRequest("GET", "/?a=1&a=2&b=x+y%21&c&=v&&d=%3D%26", nullptr, "");
  EXPECT_EQ(r.FormValue("a"), "1");
  EXPECT_EQ(r.FormValue("b"), "x y!");
  EXPECT_EQ(r.FormValue("c"), "");
  EXPECT_EQ(r.FormValue("d"), "=&");
  EXPECT_EQ(r.FormValue(""), "v");
  EXPECT_EQ(r.FormValue("missing"), "");
  EXPECT_FALSE(r.ParseForm());
}

TEST(Request, FormEncodedBodiesComeBeforeTheQuery) {
  const char* form = "application/x-www-form-urlencoded";
  struct {
    const char* method;
    const char* contentType;
    // Whether the form is expected to use up the body, which takes both a fitting method and a
    // fitting Content-Type.
    bool bodyRead;
  } cases[] = {
      {"POST", form, true},
      {"PUT", form, true},
      {"PATCH", form, true},
      {"POST", "Application/X-WWW-Form-Urlencoded ; charset=utf-8", true},
      {"GET", form, false},
      {"DELETE", form, false},
      {"POST", "text/plain", false},
      {"POST", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + (c.contentType ? c.contentType : "(none)"));
    // The name a stands in both body and query, so its value tells which came first; p is in the
    // body only and q in the query only.
    Request r = formRequest(c.method, "/?a=query&q=2", c.contentType, "a=body&p=1+1");
    EXPECT_EQ(r.FormValue("a"), c.bodyRead ? "body" : "query");
    EXPECT_EQ(r.FormValue("p"), c.bodyRead ? "1 1" : "");
    EXPECT_EQ(r.FormValue("q"), "2");
    // A body the form did not take is still there for the handler.
    char buffer[64];
    Error err;
    // A body the form took was read to its end, so one more Read gives 0; otherwise all 12 bytes
    // are still waiting.
    EXPECT_EQ(r.Body->Read(buffer, &err) > 0, !c.bodyRead);
  }
}

// A body that breaks off after its first piece.
class brokenReader : public Reader {
 public:
  size_t Read(std::span<char> buffer, Error* error) override {
    // The comma sets *error first and then returns 0, the pair by which a Reader reports a
    // failure.
    if (done_) return *error = NewError("connection reset"), 0;
    done_ = true;
    buffer[0] = 'a';
    return 1;
  }

 private:
  bool done_ = false;
};

TEST(Request, FormFaultsAreReportedAndTheRestIsKept) {
  const char* form = "application/x-www-form-urlencoded";
  // One malformed escape is in a value and one in a name; b, between them, is still kept.
  Request bad = formRequest("GET", "/?a=%zz&b=2&c%=3", nullptr, "");
  EXPECT_EQ(bad.FormValue("b"), "2");
  EXPECT_EQ(bad.FormValue("a"), "");
  Error err = bad.ParseForm();
  ASSERT_TRUE(err);
  EXPECT_EQ(err, bad.ParseForm());  // read once, reported on every call

  // The "a=" puts the body 2 bytes over the limit, so all of it is refused and the query alone
  // supplies values.
  Request large = formRequest("POST", "/?q=2", form, "a=" + std::string(kMaxFormBody, 'x'));
  EXPECT_EQ(large.FormValue("a"), "");
  EXPECT_EQ(large.FormValue("q"), "2");
  EXPECT_EQ(large.ParseForm().message(), "body exceeds 10485760 bytes");

  Request broken = formRequest("POST", "/?q=2", form, "");
  // The 'a' read before the failure yields no value, because ReadAll returns the error in place of
  // what it had gathered.
  broken.Body = std::make_unique<brokenReader>();
  EXPECT_EQ(broken.FormValue("q"), "2");
  EXPECT_EQ(broken.ParseForm().message(), "connection reset");
}

TEST(Request, WaitForEndsWhenTheClientGoes) {
  Request alone;
  EXPECT_TRUE(alone.WaitFor(1ms));
  EXPECT_TRUE(alone.WaitFor(-5s));

  std::stop_source gone;
  Request r;
  r.ClientGone = gone.get_token();
  // Written by the waiter and read here only after join(), which orders the two accesses without a
  // lock.
  std::optional<bool> finished;
  std::thread waiter([&] { finished = r.WaitFor(Duration::max()); });  // no deadline at all
  // Gives the waiter time to start waiting. Should it start later still, WaitFor finds the stop
  // already requested and returns false as well.
  std::this_thread::sleep_for(20ms);
  gone.request_stop();
  waiter.join();
  EXPECT_EQ(finished, false);
  EXPECT_FALSE(r.WaitFor(1h));  // already gone: at once
}

}  // namespace
}  // namespace cliframe::http
