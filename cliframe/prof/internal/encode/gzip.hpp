// Do not depend on directly: gzip compression through zlib, which is loaded
// with dlopen on the first use, so that a program that writes no profile
// never loads it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct z_stream_s;

namespace cliframe::prof::internal {

// The soname loaded: "libz.so.1".
inline constexpr const char* kZlibSoname = "libz.so.1";

// Compresses what is written to it into one gzip member as it comes, so
// that the input is never held whole. When zlib cannot be loaded or refuses
// to start (out of memory), the input is kept as it is, which profile
// readers take too. One per output; not thread-safe.
class GzipStream {
 public:
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Adds data to the output.
  void Write(std::string_view data);

  // The whole output: a gzip member, or the input as it was when zlib did
  // not start. None when zlib failed in the middle (it does so only on a
  // misused stream), so that the caller can write its data again plain.
  // Call once.
  std::optional<std::string> Finish();

 private:
  bool deflateAll(std::string_view data, int flush);

  std::unique_ptr<z_stream_s> stream_;  // null when not compressing
  std::string out_;
  bool failed_ = false;
};

}  // namespace cliframe::prof::internal
