// Do not depend on directly: keeping a library's own lines off standard
// error without touching the process's standard error.
//
// libprofiler writes "PROFILE: interrupts/evictions/bytes = ..." with
// fprintf(stderr, ...) whenever a profile stops, and offers no way to keep
// it quiet. Pointing descriptor 2 elsewhere meanwhile would hold back or
// lose what other threads write; instead the library alone is given a
// stream of its own in place of the C library's stderr.
#pragma once

#include <cstdio>
#include <string_view>

namespace cliframe::prof::internal {

// A stream that writes to fd what it is given, one write(2) per call of
// the stream's writer, less the lines that begin with dropPrefix (a line
// split across two calls is passed on whole). Unbuffered. dropPrefix must
// outlive it.
class LineDroppingStream {
 public:
  LineDroppingStream(int fd, std::string_view dropPrefix);
  // Closes the stream.
  ~LineDroppingStream();
  LineDroppingStream(const LineDroppingStream&) = delete;
  LineDroppingStream& operator=(const LineDroppingStream&) = delete;

  // The stream; null when the C library could not make it.
  FILE** stream() { return &stream_; }

 private:
  static ssize_t write(void* self, const char* data, size_t size);

  int fd_;
  std::string_view dropPrefix_;
  FILE* stream_;
};

// Makes the library behind handle (from dlopen) find *stream wherever it
// uses the C library's stderr: rewrites the library's own relocated
// reference to stderr, and nothing else. *stream must stay valid for the
// life of the process. Returns false when the library holds no such
// reference or it cannot be rewritten; the library then writes to standard
// error as before.
bool RedirectLibraryStderr(void* handle, FILE** stream);

}  // namespace cliframe::prof::internal
