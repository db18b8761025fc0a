// Writing text through a pointer. The log line formats, the JSON string
// encoder and the logging facade's printf fast path all write this way:
// make room for the most a piece can take, write it through a pointer, cut
// the buffer to what was written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace cliframe {

// The most bytes PutInteger writes: "-9223372036854775808", or the 20
// digits of the largest unsigned 64-bit integer.
inline constexpr std::size_t kMaxIntegerSize = 20;

// Copies bytes to p; returns the end of what it wrote.
inline char* PutBytes(char* p, std::string_view bytes) { return std::copy(bytes.begin(), bytes.end(), p); }

// Writes value in decimal at p, which has room for kMaxIntegerSize bytes;
// returns the end of what it wrote. A small loop rather than std::to_chars,
// whose speed needs more code than one log field should bring into the
// cache.
template <class I>
  requires std::is_integral_v<I>
char* PutInteger(char* p, I value) {
  using U = std::make_unsigned_t<I>;
  U magnitude = value < 0 ? U(0 - U(value)) : U(value);
  char digits[kMaxIntegerSize];
  char* first = digits + kMaxIntegerSize;
  do {
    *--first = char('0' + magnitude % 10);
    magnitude = U(magnitude / 10);
  } while (magnitude != 0);
  if (value < 0) *p++ = '-';
  return std::copy(first, digits + kMaxIntegerSize, p);
}

// Appends to *out what write puts at the pointer it is given, at most most
// bytes; write returns the end of what it wrote. Buffer is std::string or
// fmt::memory_buffer.
template <class Buffer, class Write>
void AppendBounded(Buffer* out, std::size_t most, Write&& write) {
  std::size_t start = out->size();
  out->resize(start + most);
  char* end = write(out->data() + start);
  out->resize(std::size_t(end - out->data()));
}

// Appends value in decimal.
template <class I>
void AppendInteger(std::string* out, I value) {
  AppendBounded(out, kMaxIntegerSize, [value](char* p) { return PutInteger(p, value); });
}

}  // namespace cliframe
