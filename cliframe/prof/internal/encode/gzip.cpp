#include "cliframe/prof/internal/encode/gzip.hpp"

#include <zlib.h>

#include <algorithm>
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
    const LibraryFunction table[] = {
        {"deflateInit2_", &z->deflateStart},
        {"deflate", &z->deflate},
        {"deflateEnd", &z->deflateEnd},
        {"deflateBound", &z->deflateBound},
    };
    if (handle != nullptr && FindFunctions(handle, table, &error)) {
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

}  // namespace

GzipStream::GzipStream() {
  const Zlib* z = zlib();
  if (z == nullptr) return;
  auto stream = std::make_unique<z_stream>();
  if (z->deflateStart(stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel, Z_DEFAULT_STRATEGY,
                      ZLIB_VERSION, int(sizeof(z_stream))) == Z_OK) {
    stream_ = std::move(stream);
  }
}

GzipStream::~GzipStream() {
  if (stream_) zlib()->deflateEnd(stream_.get());
}

void GzipStream::Write(std::string_view data) {
  if (!stream_) {
    out_.append(data);
  } else if (!failed_) {
    failed_ = !deflateAll(data, Z_NO_FLUSH);
  }
}

std::optional<std::string> GzipStream::Finish() {
  if (stream_ && (failed_ || !deflateAll({}, Z_FINISH))) return std::nullopt;
  return std::move(out_);
}

// Feeds data to deflate, growing the output by what deflate says the data
// can take at most, until deflate has consumed it all (and, with Z_FINISH,
// written the trailer). zlib counts in 32 bits, so data goes in slices.
bool GzipStream::deflateAll(std::string_view data, int flush) {
  const Zlib* z = zlib();
  constexpr size_t kSlice = size_t(1) << 30;
  do {
    size_t slice = std::min(data.size(), kSlice);
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_->avail_in = uInt(slice);
    data.remove_prefix(slice);
    int sliceFlush = data.empty() ? flush : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      size_t used = out_.size();
      size_t room = z->deflateBound(stream_.get(), uLong(stream_->avail_in));
      out_.resize(used + room);
      stream_->next_out = reinterpret_cast<Bytef*>(out_.data() + used);
      stream_->avail_out = uInt(room);
      status = z->deflate(stream_.get(), sliceFlush);
      out_.resize(out_.size() - stream_->avail_out);
      if (status == Z_STREAM_ERROR) return false;
    } while (stream_->avail_in != 0 || (sliceFlush == Z_FINISH && status != Z_STREAM_END));
  } while (!data.empty());
  return true;
}

}  // namespace cliframe::prof::internal
