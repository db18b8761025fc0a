/*
 * Checks how BufferedReader splits input when reads and buffer sizes fall at awkward places. A
 * scripted source hands out text in small steps, slices() drains it through a reader, and the
 * tests compare both the pieces and the error that ended them.
 */
#include "cliframe/http/buffered_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace cliframe::http {
namespace {

// Gives its text a few bytes per read, then fails if asked to.
class tricklingReader : public Reader {
 public:
  tricklingReader(std::string text, size_t step, Error failure = Error())
      : text_(std::move(text)), step_(step), failure_(std::move(failure)) {}
  size_t Read(std::span<char> buffer, Error* error) override {
    // With the default empty failure this returns 0 bytes and no error, which BufferedReader takes
    // as the end of input.
    if (pos_ == text_.size()) {
      *error = failure_;
      return 0;
    }
    size_t n = std::min({buffer.size(), step_, text_.size() - pos_});
    std::memcpy(buffer.data(), text_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string text_;
  size_t step_, pos_ = 0;
  Error failure_;
};

// The slices of the whole input, with the error that ended it.
std::vector<std::string> slices(Reader& source, size_t size, Error* end) {
  BufferedReader reader(source, size);
  std::vector<std::string> out;
  for (;;) {
    Error err;
    // Copies the view before the next call overwrites the buffer, and keeps the last piece even
    // when it is empty.
    out.emplace_back(reader.ReadSlice('+', &err));
    if (err) {
      *end = err;
      return out;
    }
  }
}

TEST(BufferedReader, ReadsUpToEachDelimiterThenTheRest) {
  using V = std::vector<std::string>;
  // For "abc+defgh" with size 4 and step 3, reads of 3 and 1 bytes give "abc+"; the next two give
  // "defg", which fills the buffer with no delimiter.
  struct Case {
    std::string text;
    size_t size, step;
    V want;
    bool full;  // ended by a full buffer rather than the end of the input
  } cases[] = {
      {"a+bc+d", 8, 100, V{"a+", "bc+", "d"}, false},
      {"a+bc+d", 8, 1, V{"a+", "bc+", "d"}, false},
      {"a+", 8, 1, V{"a+", ""}, false},
      {"", 8, 1, V{""}, false},
      {"abcd+e", 4, 1, V{"abcd"}, true},
      {"abc+defgh", 4, 3, V{"abc+", "defg"}, true},
      {"abc+", 4, 4, V{"abc+", ""}, false},
  };
  for (const Case& c : cases) {
    tricklingReader source(c.text, c.step);
    Error end;
    EXPECT_EQ(slices(source, c.size, &end), c.want) << c.text << " through " << c.size;
    EXPECT_EQ(end, c.full ? ErrBufferFull() : ErrEndOfInput()) << c.text;
  }
}

TEST(BufferedReader, ASourceFailureEndsTheInputWithWhatCameBefore) {
  Error broken = NewError("connection reset");
  // Two reads give "a+" and "bc"; the third fails, so "bc" comes back with the error.
  tricklingReader source("a+bc", 2, broken);
  Error end;
  EXPECT_EQ(slices(source, 16, &end), (std::vector<std::string>{"a+", "bc"}));
  EXPECT_EQ(end, broken);
}

}  // namespace
}  // namespace cliframe::http
