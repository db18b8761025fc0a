// ResponseRecorder: a ResponseWriter that keeps the response in memory, so
// tests drive handlers and the ServeMux without a socket:
//
//   ResponseRecorder w;
//   Request r;
//   NewRequest("GET", "/debug/pprof/", &r);
//   mux.ServeHTTP(w, r);
//   EXPECT_EQ(w.Code(), 301);
//   EXPECT_EQ(w.ResultHeaders().Get("Location"), "/debug/pprof/");
#pragma once

#include <string>

#include "cliframe/http/response_writer.hpp"

namespace cliframe::http {

class ResponseRecorder : public ResponseWriter {
 public:
  // The status of the response as the client would get it if the handler
  // returned now: the one sent or chosen, else 200.
  int Code() const;
  // The header fields the client would get if the handler returned now:
  // those sent, else those fixed by WriteHeader, else the live ones.
  const Header& ResultHeaders() const { return HeaderSent() ? sentHeader_ : pendingHeader(); }
  // The body written so far.
  const std::string& Body() const { return body_; }
  // Whether the handler called Flush.
  bool Flushed() const { return flushed_; }

 protected:
  Error sendHeader(int status, const Header& header) override;
  Error sendBody(std::string_view data) override;
  Error sendFlush() override;

 private:
  int sentStatus_ = 0;
  Header sentHeader_;
  std::string body_;
  bool flushed_ = false;
};

}  // namespace cliframe::http
