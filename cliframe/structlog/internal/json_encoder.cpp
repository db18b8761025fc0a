#include "cliframe/structlog/internal/json_encoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cliframe/base/text.hpp"
#include "cliframe/structlog/internal/number.hpp"
#include "cliframe/structlog/internal/write.hpp"

namespace cliframe::structlog::internal {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// For each byte: 0 when it stands for itself, 1 when it needs an escape,
// 2 when it starts a multi-byte (or invalid) UTF-8 sequence.
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 1;
  table['"'] = table['\\'] = table['<'] = table['>'] = table['&'] = 1;
  for (int b = 0x80; b < 0x100; ++b) table[b] = 2;
  return table;
}();

char* putUnicodeEscape(char* p, char32_t cp) {
  *p++ = '\\';
  *p++ = 'u';
  *p++ = kHex[(cp >> 12) & 15];
  *p++ = kHex[(cp >> 8) & 15];
  *p++ = kHex[(cp >> 4) & 15];
  *p++ = kHex[cp & 15];
  return p;
}

char* putEscape(char* p, unsigned char b) {
  char short_ = 0;
  switch (b) {
    case '"': short_ = '"'; break;
    case '\\': short_ = '\\'; break;
    case '\b': short_ = 'b'; break;
    case '\f': short_ = 'f'; break;
    case '\n': short_ = 'n'; break;
    case '\r': short_ = 'r'; break;
    case '\t': short_ = 't'; break;
    default: return putUnicodeEscape(p, b);
  }
  *p++ = '\\';
  *p++ = short_;
  return p;
}

Error appendNumber(std::string* out, double v) {
  if (!std::isfinite(v)) {
    return NewError(std::string("json: unsupported value: ") + (std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf"));
  }
  AppendJsonNumber(out, v);
  return Error();
}

// The first byte from s on that needs more than a copy (its class in
// kByteClass is not 0), or end; begin is where the text starts.
const char* skipPlain(const char* begin, const char* s, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time. As signed bytes, those below 0x20 are the
  // control bytes and those from 0x80 on.
  auto special = [](const char* at) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    for (char c : {'"', '\\', '<', '>', '&'}) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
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
  while (s != end && kByteClass[static_cast<unsigned char>(*s)] == 0) ++s;
  return s;
}

// Writes the byte at *s, which needs more than a copy, or the UTF-8
// sequence it starts, and moves *s past it. Out of line: plain text never
// gets here.
[[gnu::noinline]] char* writeSpecial(char* p, const char** s, const char* end) {
  unsigned char b = static_cast<unsigned char>(**s);
  if (kByteClass[b] == 1) {
    ++*s;
    return putEscape(p, b);
  }
  char32_t cp;
  std::size_t n = DecodeUtf8(std::string_view(*s, std::size_t(end - *s)), &cp);
  if (n == 0) {
    ++*s;
    return putUnicodeEscape(p, 0xFFFD);
  }
  const char* sequence = *s;
  *s += n;
  if (cp == 0x2028 || cp == 0x2029) return putUnicodeEscape(p, cp);
  return std::copy(sequence, *s, p);
}

}  // namespace

char* WriteJsonString(char* p, std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  *p++ = '"';
  for (const char* s = begin; s != end;) {
    // The bytes that stand for themselves go in one copy.
    const char* plain = s;
    s = skipPlain(begin, s, end);
    p = std::copy(plain, s, p);
    if (s != end) p = writeSpecial(p, &s, end);
  }
  *p++ = '"';
  return p;
}

void AppendJsonString(std::string* out, std::string_view text) {
  AppendBounded(out, MaxJsonStringSize(text.size()), [text](char* p) { return WriteJsonString(p, text); });
}

Error AppendJsonValue(std::string* out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out->append("null"); return Error();
    case Value::Kind::Bool: out->append(value.boolean() ? "true" : "false"); return Error();
    case Value::Kind::Int: AppendInteger(out, value.integer()); return Error();
    case Value::Kind::Uint: AppendInteger(out, value.unsignedInteger()); return Error();
    case Value::Kind::Double: return appendNumber(out, value.number());
    case Value::Kind::Text: AppendJsonString(out, value.text()); return Error();
    case Value::Kind::Error: AppendJsonString(out, value.error().message()); return Error();
    case Value::Kind::Array: {
      out->push_back('[');
      bool first = true;
      for (const Value& item : value.array()) {
        if (!first) out->push_back(',');
        first = false;
        if (Error err = AppendJsonValue(out, item)) return err;
      }
      out->push_back(']');
      return Error();
    }
    case Value::Kind::Object: {
      out->push_back('{');
      bool first = true;
      for (const auto& [name, item] : value.object()) {
        if (!first) out->push_back(',');
        first = false;
        AppendJsonString(out, name);
        out->push_back(':');
        if (Error err = AppendJsonValue(out, item)) return err;
      }
      out->push_back('}');
      return Error();
    }
  }
  return Error();
}

}  // namespace cliframe::structlog::internal
