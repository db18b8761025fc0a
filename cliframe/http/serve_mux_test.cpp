/*
 * Drives ServeMux directly, with no server running: NewRequest builds each request and a
 * ResponseRecorder captures the answer. The fixture registers overlapping patterns whose handlers
 * write their own pattern and the path they were given, so a body shows both which pattern won and
 * how the path was decoded. Tables of targets then check matching, redirects and 404s through the
 * fixture's serve. The tests of labels and object handlers build a mux of their own, as they need
 * other handlers.
 */
#include "cliframe/http/serve_mux.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "cliframe/http/response_recorder.hpp"
#include "cliframe/runtime/labels.hpp"

namespace cliframe::http {
namespace {

// Answers with its name and the path it saw.
Handler named(std::string name) {
  // The name is captured by value because the handler outlives this call. An Error tests true on
  // failure, so EXPECT_FALSE demands that the write succeeds.
  return [name](ResponseWriter& w, Request& r) { EXPECT_FALSE(w.Write(name + " " + r.Path)); };
}

// An object handler, as a profile of a given name would be.
struct profileHandler {
  std::string name;
  void ServeHTTP(ResponseWriter& w, Request&) { EXPECT_FALSE(w.Write("profile " + name)); }
};

class ServeMuxTest : public testing::Test {
 protected:
  void SetUp() override {
    // "/a/b" stands beside "/a/b/" to show that an exact pattern suppresses the subtree redirect;
    // "/debug/pprof" is left out so that it does redirect, and "/exact" has no subtree.
    for (const char* pattern : {"/debug/pprof/", "/debug/pprof/cmdline", "/a/", "/a/b/", "/a/b", "/exact"}) {
      ASSERT_FALSE(mux.Handle(pattern, named(pattern)));
    }
  }

  ResponseRecorder serve(const char* target) {
    Request r;
    // ASSERT macros work only in functions returning void, so a target that fails to parse is
    // recorded as a failure and serving still goes on.
    EXPECT_FALSE(NewRequest("GET", target, &r)) << target;
    ResponseRecorder w;
    mux.ServeHTTP(w, r);
    return w;
  }

  // GoogleTest builds a new fixture object for each test, so a pattern registered in one test is
  // not seen by another.
  ServeMux mux;
};

TEST_F(ServeMuxTest, TheLongestMatchingPatternServes) {
  // The body is the winning pattern, a space, then the decoded path without its query. "/a/b%2Fc"
  // is matched as /a/b/c, hence by "/a/b/" and not "/a/".
  struct {
    const char* target;
    const char* body;
  } cases[] = {
      {"/debug/pprof/", "/debug/pprof/ /debug/pprof/"},
      {"/debug/pprof/heap?debug=1", "/debug/pprof/ /debug/pprof/heap"},
      {"/debug/pprof/heap/x", "/debug/pprof/ /debug/pprof/heap/x"},
      {"/debug/pprof/cmdline", "/debug/pprof/cmdline /debug/pprof/cmdline"},
      {"/debug/pprof/cmdline/", "/debug/pprof/ /debug/pprof/cmdline/"},  // an exact pattern has no subtree
      {"/debug/pprof/cmdlinex", "/debug/pprof/ /debug/pprof/cmdlinex"},
      {"/a/b/c", "/a/b/ /a/b/c"},
      {"/a/bc", "/a/ /a/bc"},
      {"/a/b", "/a/b /a/b"},  // its own pattern: no redirect to /a/b/
      {"/a/b%2Fc", "/a/b/ /a/b/c"},
  };
  for (const auto& c : cases) {
    ResponseRecorder w = serve(c.target);
    EXPECT_EQ(w.Code(), 200) << c.target;
    EXPECT_EQ(w.Body(), c.body) << c.target;
  }
}

// The handler runs labelled with the pattern that matched, never with the
// path the client sent; the label ends with the request.
TEST(ServeMux, LabelsTheHandlersThreadWithThePattern) {
  ServeMux mux;
  std::vector<runtime::Label> seen;
  // Capturing seen by reference works because the handler runs within ServeHTTP, on this thread,
  // before seen is read.
  ASSERT_FALSE(mux.Handle("/debug/pprof/", [&](ResponseWriter&, Request&) { seen = runtime::CurrentLabels(); }));
  Request r;
  ASSERT_FALSE(NewRequest("GET", "/debug/pprof/heap%20x?debug=1", &r));
  ResponseRecorder w;
  mux.ServeHTTP(w, r);
  EXPECT_EQ(seen, (std::vector<runtime::Label>{{"http.route", "/debug/pprof/"}}));
  EXPECT_TRUE(runtime::CurrentLabels().empty());
}

TEST_F(ServeMuxTest, RedirectsToTheSubtreeAndToCleanPaths) {
  // Cleaning comes before the lookup, so an unclean path redirects even where its clean form has
  // no handler: the two ".." in "/debug/pprof/../../etc/passwd" drop pprof and debug, leaving
  // "/etc/passwd".
  struct {
    const char* target;
    const char* location;
  } cases[] = {
      {"/debug/pprof", "/debug/pprof/"},
      {"/debug/pprof?seconds=5&x", "/debug/pprof/?seconds=5&x"},
      {"/a", "/a/"},
      {"/debug//pprof/heap", "/debug/pprof/heap"},
      {"/debug/pprof/./cmdline?debug=1", "/debug/pprof/cmdline?debug=1"},
      {"/debug/pprof/../../etc/passwd", "/etc/passwd"},
      {"/debug/pprof/%2e%2e/%2e%2e/etc", "/etc"},  // escaped dots are dots once decoded
      {"/debug/./pprof", "/debug/pprof/"},          // one redirect, straight to the subtree
      {"//exact/", "/exact/"},
      // A decoded line break never reaches the header raw.
      {"/x%0D%0ASet-Cookie:%20a=b/.", "/x%0D%0ASet-Cookie:%20a=b"},
  };
  for (const auto& c : cases) {
    ResponseRecorder w = serve(c.target);
    EXPECT_EQ(w.Code(), 301) << c.target;
    EXPECT_EQ(w.ResultHeaders().Get("Location"), c.location) << c.target;
    EXPECT_EQ(w.Body(), "") << c.target;
  }
}

TEST_F(ServeMuxTest, EveryOtherPathIsNotFound) {
  // These are near misses: already clean, and none is a subtree's path lacking only its slash.
  // "/debug/pprofx" shares letters with a subtree but not its closing slash, and "/A/" differs in
  // case.
  for (const char* target : {"/", "/debug", "/debug/", "/debug/pprofx", "/exact/", "/exact/x", "/A/"}) {
    ResponseRecorder w = serve(target);
    EXPECT_EQ(w.Code(), 404) << target;
    EXPECT_EQ(w.Body(), "404 page not found\n") << target;
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8") << target;
    EXPECT_EQ(w.ResultHeaders().Get("X-Content-Type-Options"), "nosniff") << target;
  }
}

TEST_F(ServeMuxTest, RefusesBadAndRepeatedRegistrations) {
  EXPECT_EQ(mux.Handle("/debug/pprof/", named("again")).message(),
            "multiple registrations for pattern /debug/pprof/");
  EXPECT_EQ(mux.Handle("", named("x")).message(), R"(invalid pattern "": a pattern begins with /)");
  EXPECT_TRUE(mux.Handle("debug/", named("x")));
  EXPECT_EQ(mux.Handle("/null", Handler()).message(), "missing handler for pattern /null");
  // A null shared_ptr wrapped by HandlerOf has to be refused at registration, just like the empty
  // Handler above.
  EXPECT_TRUE(mux.Handle("/nullobject", HandlerOf(std::shared_ptr<profileHandler>())));
  // The first registration still serves; the refused ones left nothing behind.
  EXPECT_EQ(serve("/debug/pprof/").Body(), "/debug/pprof/ /debug/pprof/");
  EXPECT_EQ(serve("/null").Code(), 404);
}

TEST(ServeMux, ObjectsServeThroughHandlerOf) {
  ServeMux mux;
  ASSERT_FALSE(mux.Handle("/heap", HandlerOf(profileHandler{"heap"})));
  ASSERT_FALSE(mux.Handle("/shared", HandlerOf(std::make_shared<profileHandler>(profileHandler{"shared"}))));
  // Both pairs deduce to two const char pointers, whatever the literals' lengths, which lets them
  // share one braced list.
  for (auto [target, body] : {std::pair{"/heap", "profile heap"}, std::pair{"/shared", "profile shared"}}) {
    Request r;
    ASSERT_FALSE(NewRequest("GET", target, &r));
    ResponseRecorder w;
    mux.ServeHTTP(w, r);
    EXPECT_EQ(w.Body(), body);
    // profileHandler sets no Content-Type, so this value has to be filled in for it.
    EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/plain; charset=utf-8");
  }
}

}  // namespace
}  // namespace cliframe::http
