// ResponseWriter: how a handler answers a request. The handler chooses the
// header fields and the status, then streams the body; a server (or the
// in-memory ResponseRecorder) supplies the three send operations.
//
// The status line and header go out together, at the first Write or Flush,
// or when the server finishes the response; so a handler may set the
// status before it knows the content type, and a body whose type nobody
// set gets one judged from its first bytes.
//
// Not thread-safe: a handler that lets another thread write must order
// those writes with its own calls.
#pragma once

#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/http/header.hpp"

namespace cliframe::http {

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // The header fields to send. Changes after WriteHeader or the first
  // Write have no effect on the response.
  Header& Headers() { return header_; }

  // Chooses the status and fixes the header fields as they stand. Only the
  // first call counts; a status outside 100..999 is sent as 500. An
  // informational status (1xx) is refused: reported once through
  // runtime::ReportFailure under "http", and the status stays unchosen.
  void WriteHeader(int status);

  // Sends data as the next part of the body. The first Write of some data
  // chooses 200 when no status was chosen, sets Content-Type from data when
  // none was set (DetectContentType) and sends the header first; writing
  // nothing sends nothing. Fails with the connection's error (the client
  // went away, ...) or for a status that allows no body (1xx, 204, 304).
  Error Write(std::string_view data);

  // Sends what was written so far to the client now; sends the header
  // first (status 200 when none was chosen). Fails with the connection's
  // error.
  Error Flush();

  // Sends the header when nothing went out yet (status 200 when none was
  // chosen, no Content-Type derived). The server calls it once the handler
  // returns; later calls do nothing but repeat the first failure.
  Error Finish();

  // The status chosen so far; 0 before WriteHeader, Write or Flush.
  int Status() const { return status_; }
  // Whether the status line and header have gone out.
  bool HeaderSent() const { return sent_; }

 protected:
  // Sends the status line and header fields; called once.
  virtual Error sendHeader(int status, const Header& header) = 0;
  // Sends one part of the body; called after sendHeader.
  virtual Error sendBody(std::string_view data) = 0;
  // Pushes buffered bytes to the client; called after sendHeader.
  virtual Error sendFlush() = 0;

  // The header as it stands for sending: fixed by WriteHeader, else live.
  const Header& pendingHeader() const { return status_ != 0 ? fixed_ : header_; }

 private:
  // Sends the header once; returns the failure of that send on every call.
  Error commit();

  Header header_;
  Header fixed_;
  int status_ = 0;
  bool sent_ = false;
  Error sendError_;
};

}  // namespace cliframe::http
