// BufferedReader: reads a Reader through a buffer of fixed size, up to a
// delimiter at a time.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/http/reader.hpp"

namespace cliframe::http {

// The error of ReadSlice when the buffer fills before the delimiter comes.
const Error& ErrBufferFull();
// The error of ReadSlice at the end of the input.
const Error& ErrEndOfInput();

class BufferedReader {
 public:
  // Reads source through a buffer of size bytes (at least 1).
  BufferedReader(Reader& source, size_t size);

  // The bytes up to and including the next delim, as a view into the
  // buffer that the next call overwrites. Without a delim before the end
  // of the input, returns what is left with ErrEndOfInput(); when the
  // buffer fills first, the full buffer with ErrBufferFull(); when the
  // source fails, what was read with the source's error. After the end or
  // a failure of the source, every later call returns the same error.
  std::string_view ReadSlice(char delim, Error* error);

 private:
  Reader& source_;
  std::vector<char> buffer_;
  size_t start_ = 0, end_ = 0;  // the unread bytes are buffer_[start_, end_)
  Error error_;                 // the source's failure or end, once met
};

}  // namespace cliframe::http
