/*
 * Keeps in memory what a ResponseWriter sends: status and header once, body pieces joined in
 * order, and a mark for a flush. None of the three operations reports a failure.
 */
#include "cliframe/http/response_recorder.hpp"

namespace cliframe::http {

int ResponseRecorder::Code() const {
  if (HeaderSent()) return sentStatus_;
  return Status() != 0 ? Status() : 200;
}

Error ResponseRecorder::sendHeader(int status, const Header& header) {
  sentStatus_ = status;
  sentHeader_ = header;
  return Error();
}

Error ResponseRecorder::sendBody(std::string_view data) {
  body_ += data;
  return Error();
}

Error ResponseRecorder::sendFlush() {
  flushed_ = true;
  return Error();
}

}  // namespace cliframe::http
