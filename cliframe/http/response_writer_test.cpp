/*
 * Runs ResponseWriter's header, status and body logic without a socket: most tests write through a
 * ResponseRecorder and then ask it what a client would have received. An Error tests true when it
 * holds a failure, so EXPECT_FALSE around Write, Flush or Finish asserts success. The last test
 * swaps in a writer whose header send fails, to show that the failure sticks.
 */
#include "cliframe/http/response_writer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "cliframe/http/response_recorder.hpp"

namespace cliframe::http {
namespace {

TEST(ResponseWriter, FirstWriteImplies200AndSniffsTheContentType) {
  ResponseRecorder w;
  EXPECT_EQ(w.Status(), 0);
  EXPECT_FALSE(w.Write(""));  // nothing to judge by yet
  EXPECT_FALSE(w.HeaderSent());
  EXPECT_FALSE(w.Write("<html><body>"));
  // The length is given because a string_view made from the bare literal would end at the leading
  // NUL.
  EXPECT_FALSE(w.Write(std::string_view("\0binary", 7)));  // later writes change nothing in the header
  EXPECT_FALSE(w.Flush());
  EXPECT_FALSE(w.Write("</body></html>"));
  EXPECT_EQ(w.Code(), 200);
  EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "text/html; charset=utf-8");
  // 12 + 7 + 14 = 33 bytes, the NUL included.
  EXPECT_EQ(w.Body(), std::string("<html><body>\0binary</body></html>", 33));
  EXPECT_TRUE(w.Flushed());
}

TEST(ResponseWriter, ChosenStatusAndHeaderAreFixedAtWriteHeader) {
  ResponseRecorder w;
  w.Headers().Set("X-Before", "1");
  w.WriteHeader(404);
  w.WriteHeader(500);
  w.Headers().Set("X-After", "1");
  w.Headers().Set("Content-Type", "text/css");
  EXPECT_EQ(w.Code(), 404);
  EXPECT_FALSE(w.HeaderSent());  // the header waits for the body
  EXPECT_FALSE(w.Write("\x01\x02"));
  EXPECT_EQ(w.Code(), 404);
  EXPECT_EQ(w.ResultHeaders().Get("X-Before"), "1");
  EXPECT_FALSE(w.ResultHeaders().Has("X-After"));
  // WriteHeader copied the live fields before text/css was set, so Write finds no Content-Type in
  // that copy and judges one from the two bytes.
  EXPECT_EQ(w.ResultHeaders().Get("Content-Type"), "application/octet-stream");
}

TEST(ResponseWriter, SetContentTypeIsKept) {
  ResponseRecorder w;
  // Set in lower case and read back in mixed case: a single value shows that Write found the field
  // and added no second one.
  w.Headers().Set("content-type", "application/json");
  EXPECT_FALSE(w.Write("<html>"));
  EXPECT_EQ(w.ResultHeaders().Values("Content-Type"), std::vector<std::string>{"application/json"});
}

TEST(ResponseWriter, FinishSendsAnEmptyResponse) {
  ResponseRecorder w;
  EXPECT_FALSE(w.Finish());
  EXPECT_TRUE(w.HeaderSent());
  EXPECT_EQ(w.Code(), 200);
  EXPECT_FALSE(w.ResultHeaders().Has("Content-Type"));
  EXPECT_EQ(w.Body(), "");
}

TEST(ResponseWriter, StatusesWithoutBodyAndInvalidStatuses) {
  for (int status : {204, 304}) {
    ResponseRecorder w;
    w.WriteHeader(status);
    // Write refuses the data before anything is sent, so the Finish below can still send the
    // header without a failure.
    EXPECT_TRUE(w.Write("x")) << status;
    EXPECT_FALSE(w.Finish());
    EXPECT_EQ(w.Code(), status);
    EXPECT_EQ(w.Body(), "");
    EXPECT_FALSE(w.ResultHeaders().Has("Content-Type"));
  }
  // Even 0, the writer's own mark for "no status chosen", is stored as 500 and so counts as a
  // choice.
  for (int status : {0, 99, 1000, -1}) {
    ResponseRecorder w;
    w.WriteHeader(status);
    EXPECT_EQ(w.Code(), 500) << status;
  }
  // An interim status would be taken for the final one: it is refused,
  // and the answer is as if it had not been asked for.
  for (int status : {100, 103, 199}) {
    ResponseRecorder w;
    w.WriteHeader(status);
    EXPECT_EQ(w.Status(), 0) << status;
    EXPECT_FALSE(w.Write("x"));
    EXPECT_EQ(w.Code(), 200) << status;
    EXPECT_EQ(w.Body(), "x");
  }
}

// A connection that refuses the header and counts what is asked of it.
class refusingWriter : public ResponseWriter {
 public:
  int headers = 0, bodies = 0, flushes = 0;

 protected:
  // The comma operator counts the call first, then returns the Error on its right.
  Error sendHeader(int, const Header&) override { return ++headers, NewError("broken pipe"); }
  Error sendBody(std::string_view) override { return ++bodies, Error(); }
  Error sendFlush() override { return ++flushes, Error(); }
};

TEST(ResponseWriter, AFailedHeaderFailsEveryLaterCall) {
  refusingWriter w;
  EXPECT_EQ(w.Write("a").message(), "broken pipe");
  EXPECT_EQ(w.Write("b").message(), "broken pipe");
  // An empty Write sends nothing, yet it returns the stored failure of the header send.
  EXPECT_EQ(w.Write("").message(), "broken pipe");
  EXPECT_EQ(w.Flush().message(), "broken pipe");
  EXPECT_EQ(w.Finish().message(), "broken pipe");
  // The header is marked as sent even when sending fails, so it is tried once, and no body or
  // flush follows it.
  EXPECT_EQ(w.headers, 1);
  EXPECT_EQ(w.bodies, 0);
  EXPECT_EQ(w.flushes, 0);
}

}  // namespace
}  // namespace cliframe::http
