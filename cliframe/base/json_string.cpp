#include "cliframe/base/json_string.hpp"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/base/hex.hpp"
#include "cliframe/base/text.hpp"

namespace cliframe {

namespace {

// For each byte: 0 when it stands for itself, 1 when it needs an escape,
// 2 when it starts a multi-byte (or invalid) UTF-8 sequence.
template <bool kHtmlSafe>
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 1;
  table['"'] = table['\\'] = 1;
  if (kHtmlSafe) table['<'] = table['>'] = table['&'] = 1;
  for (int b = 0x80; b < 0x100; ++b) table[b] = 2;
  return table;
}();

char* putUnicodeEscape(char* p, char32_t cp) {
  *p++ = '\\';
  *p++ = 'u';
  *p++ = HexDigit(cp >> 12);
  *p++ = HexDigit(cp >> 8);
  *p++ = HexDigit(cp >> 4);
  *p++ = HexDigit(cp);
  return p;
}

template <bool kHtmlSafe>
char* putEscape(char* p, unsigned char b) {
  char short_ = 0;
  switch (b) {
    case '"': short_ = '"'; break;
    case '\\': short_ = '\\'; break;
    case '\n': short_ = 'n'; break;
    case '\r': short_ = 'r'; break;
    case '\t': short_ = 't'; break;
    case '\b':
    case '\f':
      if (!kHtmlSafe) return putUnicodeEscape(p, b);
      short_ = b == '\b' ? 'b' : 'f';
      break;
    default: return putUnicodeEscape(p, b);
  }
  *p++ = '\\';
  *p++ = short_;
  return p;
}

// The first byte from s on that needs more than a copy (its class in
// kByteClass is not 0), or end; begin is where the text starts.
template <bool kHtmlSafe>
const char* skipPlain(const char* begin, const char* s, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. As signed bytes, those below 0x20 are the
  // control bytes and those from 0x80 on.
  auto special = [](const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    if (kHtmlSafe) {
      for (char c : {'<', '>', '&'}) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    }
    return unsigned(_mm_movemask_epi8(hit));
  };
  if (end - begin >= 16) {
    while (s != end) {
      // The sixteen bytes from s, or, fewer being left, the sixteen that
      // end the text less those before s.
      const char* at = end - s >= 16 ? s : end - 16;
      unsigned hits = special(at) >> (s - at);
      if (hits != 0) return s + __builtin_ctz(hits);
      s = at + 16;
    }
    return end;
  }
#endif
  while (s != end && kByteClass<kHtmlSafe>[static_cast<unsigned char>(*s)] == 0) ++s;
  return s;
}

// Writes the byte at *s, which needs more than a copy, or the UTF-8
// sequence it starts, and moves *s past it. Out of line: plain text never
// gets here.
template <bool kHtmlSafe>
[[gnu::noinline]] char* writeSpecial(char* p, const char** s, const char* end) {
  unsigned char b = static_cast<unsigned char>(**s);
  if (kByteClass<kHtmlSafe>[b] == 1) {
    ++*s;
    return putEscape<kHtmlSafe>(p, b);
  }
  char32_t cp;
  std::size_t n = DecodeUtf8(std::string_view(*s, std::size_t(end - *s)), &cp);
  if (n == 0) {
    ++*s;
    return putUnicodeEscape(p, 0xFFFD);
  }
  const char* sequence = *s;
  *s += n;
  if (kHtmlSafe && (cp == 0x2028 || cp == 0x2029)) return putUnicodeEscape(p, cp);
  return std::copy(sequence, *s, p);
}

template <bool kHtmlSafe>
char* writeString(char* p, std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  *p++ = '"';
  for (const char* s = begin; s != end;) {
    // The bytes that stand for themselves go in one copy.
    const char* plain = s;
    s = skipPlain<kHtmlSafe>(begin, s, end);
    p = std::copy(plain, s, p);
    if (s != end) p = writeSpecial<kHtmlSafe>(p, &s, end);
  }
  *p++ = '"';
  return p;
}

}  // namespace

char* WriteJsonString(char* p, std::string_view text, JsonEscaping escaping) {
  return escaping == JsonEscaping::kHtmlSafe ? writeString<true>(p, text) : writeString<false>(p, text);
}

void AppendJsonString(std::string* out, std::string_view text, JsonEscaping escaping) {
  AppendBounded(out, MaxJsonStringSize(text.size()),
                [text, escaping](char* p) { return WriteJsonString(p, text, escaping); });
}

}  // namespace cliframe
