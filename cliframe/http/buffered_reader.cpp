/*
 * Cuts a byte stream into delimited slices without copying them out of one fixed buffer. ReadSlice
 * searches the unread bytes, and only when they hold no delimiter does it compact the buffer and
 * read more. A source error is kept in error_ and reported once no delimiter is left in the
 * buffer.
 */
#include "cliframe/http/buffered_reader.hpp"

#include <algorithm>
#include <cstring>
#include <span>

namespace cliframe::http {

const Error& ErrBufferFull() {
  static const Error* err = new Error(NewError("buffer full"));
  return *err;
}

const Error& ErrEndOfInput() {
  static const Error* err = new Error(NewError("end of input"));
  return *err;
}

BufferedReader::BufferedReader(Reader& source, size_t size) : source_(source), buffer_(std::max<size_t>(size, 1)) {}

std::string_view BufferedReader::ReadSlice(char delim, Error* error) {
  *error = Error();
  size_t searched = start_;
  for (;;) {
    const char* found = static_cast<const char*>(std::memchr(buffer_.data() + searched, delim, end_ - searched));
    if (found != nullptr) {
      size_t stop = static_cast<size_t>(found - buffer_.data()) + 1;
      std::string_view slice(buffer_.data() + start_, stop - start_);
      start_ = stop;
      return slice;
    }
    // These bytes hold no delimiter, so the next round searches only what the next read adds.
    searched = end_;
    if (error_ || end_ - start_ == buffer_.size()) {
      std::string_view rest(buffer_.data() + start_, end_ - start_);
      *error = error_ ? error_ : ErrBufferFull();
      start_ = end_;
      return rest;
    }
    // Room for more: move the unread bytes to the front, then fill behind them.
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
      searched -= start_;
      end_ -= start_;
      start_ = 0;
    }
    Error err;
    size_t n = source_.Read(std::span<char>(buffer_.data() + end_, buffer_.size() - end_), &err);
    // Bytes that arrive together with an error count too: they are searched before it is reported.
    end_ += n;
    if (err) {
      error_ = err;
    } else if (n == 0) {
      error_ = ErrEndOfInput();
    }
  }
}

}  // namespace cliframe::http
