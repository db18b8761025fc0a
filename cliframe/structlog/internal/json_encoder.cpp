#include "cliframe/structlog/internal/json_encoder.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "cliframe/base/text.hpp"
#include "cliframe/structlog/internal/number.hpp"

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

template <class I>
void appendInteger(std::string* out, I i) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
  out->append(digits, std::size_t(end - digits));
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view text) {
  // Room for the worst case, six bytes for each byte of text and the
  // quotes, then written through a pointer and cut to what was used.
  std::size_t start = out->size();
  out->resize(start + 6 * text.size() + 2);
  char* p = out->data() + start;
  *p++ = '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    unsigned char cls = kByteClass[b];
    if (cls == 0) {
      *p++ = char(b);
      ++i;
      continue;
    }
    if (cls == 1) {
      p = putEscape(p, b);
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t n = DecodeUtf8(text.substr(i), &cp);
    if (n == 0) {
      p = putUnicodeEscape(p, 0xFFFD);
      ++i;
    } else if (cp == 0x2028 || cp == 0x2029) {
      p = putUnicodeEscape(p, cp);
      i += n;
    } else {
      for (std::size_t k = 0; k < n; ++k) *p++ = text[i + k];
      i += n;
    }
  }
  *p++ = '"';
  out->resize(std::size_t(p - out->data()));
}

Error AppendJsonValue(std::string* out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out->append("null"); return Error();
    case Value::Kind::Bool: out->append(value.boolean() ? "true" : "false"); return Error();
    case Value::Kind::Int: appendInteger(out, value.integer()); return Error();
    case Value::Kind::Uint: appendInteger(out, value.unsignedInteger()); return Error();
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
