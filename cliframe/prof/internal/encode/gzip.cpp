#include "cliframe/prof/internal/encode/gzip.hpp"

#include <zlib.h>

#include <mutex>

#include "cliframe/prof/internal/library.hpp"

namespace cliframe::prof::internal {

namespace {

// The part of zlib used, found with dlsym: zlib is never linked.
struct Zlib {
  int (*deflateStart)(z_streamp, int level, int method, int windowBits, int memLevel, int strategy,
                      const char* version, int streamSize);
  int (*deflate)(z_streamp, int flush);
  int (*deflateEnd)(z_streamp);
  uLong (*deflateBound)(z_streamp, uLong sourceLen);
};

// zlib's functions, or null when it cannot be loaded. Tried once.
const Zlib* zlib() {
  static std::once_flag once;
  static Zlib* loaded = nullptr;
  std::call_once(once, [] {
    std::string error;
    void* handle = OpenLibrary(kZlibSoname, &error);
    auto* z = new Zlib;
    if (handle != nullptr && FindSymbol(handle, "deflateInit2_", &z->deflateStart, &error) &&
        FindSymbol(handle, "deflate", &z->deflate, &error) && FindSymbol(handle, "deflateEnd", &z->deflateEnd, &error) &&
        FindSymbol(handle, "deflateBound", &z->deflateBound, &error)) {
      loaded = z;
    } else {
      delete z;
    }
  });
  return loaded;
}

// windowBits 15 with 16 added: a gzip header and trailer around the deflate data.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;

// zlib counts in 32 bits; a profile stays far below this.
constexpr size_t kMaxInput = size_t(1) << 30;

}  // namespace

std::optional<std::string> Gzip(std::string_view data) {
  const Zlib* z = zlib();
  if (z == nullptr || data.size() > kMaxInput) return std::nullopt;
  z_stream stream{};
  if (z->deflateStart(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY,
                      ZLIB_VERSION, int(sizeof stream)) != Z_OK) {
    return std::nullopt;
  }
  // The bound holds the whole output, so one call with Z_FINISH ends it.
  std::string out(z->deflateBound(&stream, uLong(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  int status = z->deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  z->deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace cliframe::prof::internal
