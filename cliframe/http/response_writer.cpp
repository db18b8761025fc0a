#include "cliframe/http/response_writer.hpp"

#include "cliframe/http/internal/framing.hpp"
#include "cliframe/http/sniff.hpp"
#include "cliframe/runtime/guarded.hpp"

namespace cliframe::http {

void ResponseWriter::WriteHeader(int status) {
  if (status_ != 0) return;
  if (status >= 100 && status < 200) {
    // An interim answer would be taken for the final one by a client that
    // waits for none: the status stays unchosen.
    runtime::ReportFailure("http", "WriteHeader with informational status " + std::to_string(status) + " refused");
    return;
  }
  status_ = status >= 100 && status <= 999 ? status : 500;
  fixed_ = header_;
}

Error ResponseWriter::commit() {
  if (sent_) return sendError_;
  if (status_ == 0) WriteHeader(200);
  sent_ = true;
  sendError_ = sendHeader(status_, fixed_);
  return sendError_;
}

Error ResponseWriter::Write(std::string_view data) {
  // Nothing to send: the header waits for real content to judge its type by.
  if (data.empty()) return sendError_;
  if (status_ == 0) WriteHeader(200);
  if (!internal::StatusAllowsBody(status_)) return NewError("response status " + std::to_string(status_) + " allows no body");
  // Goes into fixed_, since header_ is no longer sent once WriteHeader has copied it, and must
  // come before commit(), which sends fixed_.
  if (!sent_ && !fixed_.Has("Content-Type")) fixed_.Set("Content-Type", DetectContentType(data));
  if (Error err = commit()) return err;
  return sendBody(data);
}

Error ResponseWriter::Flush() {
  if (Error err = commit()) return err;
  return sendFlush();
}

Error ResponseWriter::Finish() { return commit(); }

}  // namespace cliframe::http
