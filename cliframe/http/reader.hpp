// Reader: a source of bytes read piece by piece, such as a request body
// arriving from a connection.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/base/result.hpp"

namespace cliframe::http {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most buffer.size() bytes, at least one, into buffer and
  // returns how many; waits until some are there. Returns 0 at the end of
  // the input, and 0 with *error set when reading failed (the client went
  // away, a malformed chunk, ...). buffer must not be empty.
  virtual size_t Read(std::span<char> buffer, Error* error) = 0;
};

// A Reader over text, which it owns.
std::unique_ptr<Reader> StringReader(std::string text);

// Reads r to its end, at most limit bytes, and returns what it read. Fails
// with r's error, or with "body exceeds N bytes" when more than limit bytes
// are there.
Result<std::string> ReadAll(Reader& r, size_t limit);

}  // namespace cliframe::http
