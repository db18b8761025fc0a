/*
 * Serves a string held in memory as a Reader, and drains a Reader into a string under a size
 * limit.
 */
#include "cliframe/http/reader.hpp"

#include <algorithm>
#include <cstring>

namespace cliframe::http {
namespace {

class stringReader : public Reader {
 public:
  explicit stringReader(std::string text) : text_(std::move(text)) {}
  size_t Read(std::span<char> buffer, Error* /*error*/) override {
    // pos_ stops at the size of text_, so the subtraction cannot wrap; there n is 0, which tells
    // the caller that the input has ended.
    size_t n = std::min(buffer.size(), text_.size() - pos_);
    std::memcpy(buffer.data(), text_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

}  // namespace

std::unique_ptr<Reader> StringReader(std::string text) { return std::make_unique<stringReader>(std::move(text)); }

Result<std::string> ReadAll(Reader& r, size_t limit) {
  std::string out;
  char buffer[4096];
  for (;;) {
    Error err;
    size_t n = r.Read(buffer, &err);
    // Tested before n, because a failed read also returns 0 and would pass for the end of the
    // input.
    if (err) return err;
    if (n == 0) return out;
    // out never exceeds limit, so the subtraction cannot wrap. With a limit of 10 and 8 bytes
    // read, a piece of 2 still fits and one of 3 fails.
    if (n > limit - out.size()) return NewError("body exceeds " + std::to_string(limit) + " bytes");
    out.append(buffer, n);
  }
}

}  // namespace cliframe::http
