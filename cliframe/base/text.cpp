#include "cliframe/base/text.hpp"

#include <algorithm>
#include <vector>

#include "cliframe/base/hex.hpp"

namespace cliframe {
namespace {

bool isScalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

}  // namespace

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    *out += char(cp);
  } else if (cp < 0x800) {
    *out += char(0xC0 | (cp >> 6));
    *out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += char(0xE0 | (cp >> 12));
    *out += char(0x80 | ((cp >> 6) & 0x3F));
    *out += char(0x80 | (cp & 0x3F));
  } else {
    *out += char(0xF0 | (cp >> 18));
    *out += char(0x80 | ((cp >> 12) & 0x3F));
    *out += char(0x80 | ((cp >> 6) & 0x3F));
    *out += char(0x80 | (cp & 0x3F));
  }
}

size_t DecodeUtf8(std::string_view s, char32_t* cp) {
  if (s.empty()) return 0;
  unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t n;
  char32_t value;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || !isScalar(value)) return 0;
  *cp = value;
  return n;
}

namespace {

// An escape that stands for one character: the letter after the
// backslash and the character it stands for.
struct charEscape {
  char letter;
  char value;
};

constexpr charEscape kCharEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
    {'t', '\t'}, {'v', '\v'}, {'\\', '\\'}, {'"', '"'},
};

// An escape that spells a number in a fixed count of digits: a byte, or a
// code point written as UTF-8.
struct numberEscape {
  std::string_view letters;  // those that may follow the backslash
  bool letterIsDigit;        // the letter is the number's first digit
  size_t digits;             // how many, the letter among them when it is one
  int base;                  // 8 or 16
  bool codePoint;            // a Unicode scalar value, else a byte (at most 255)
};

constexpr numberEscape kNumberEscapes[] = {
    {"x", false, 2, 16, false},
    {"u", false, 4, 16, true},
    {"U", false, 8, 16, true},
    {"01234567", true, 3, 8, false},
};

// Reads e's digits from the start of s and appends what they spell to
// *out; false for a short or bad number.
bool appendNumber(const numberEscape& e, std::string_view s, std::string* out) {
  if (s.size() < e.digits) return false;
  char32_t value = 0;
  for (char c : s.substr(0, e.digits)) {
    int d = HexDigitValue(c);
    if (d < 0 || d >= e.base) return false;
    value = value * char32_t(e.base) + char32_t(d);
  }
  if (e.codePoint) {
    if (!isScalar(value)) return false;
    AppendUtf8(out, value);
  } else {
    if (value > 255) return false;
    *out += char(value);
  }
  return true;
}

// Decodes the escape at the start of s (just past its backslash), appends
// its value to *out and returns its length; 0 for a bad escape.
size_t appendEscape(std::string_view s, std::string* out) {
  if (s.empty()) return 0;
  for (const charEscape& e : kCharEscapes) {
    if (e.letter == s[0]) {
      *out += e.value;
      return 1;
    }
  }
  for (const numberEscape& e : kNumberEscapes) {
    if (e.letters.find(s[0]) == std::string_view::npos) continue;
    size_t start = e.letterIsDigit ? 0 : 1;
    return appendNumber(e, s.substr(start), out) ? start + e.digits : 0;
  }
  return 0;
}

}  // namespace

bool Unquote(std::string_view q, std::string* out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  std::string_view s = q.substr(1, q.size() - 2);
  out->clear();
  while (!s.empty()) {
    // The plain run up to the next escape, quote or newline, in one piece.
    size_t run = std::min(s.find_first_of("\\\"\n"), s.size());
    out->append(s.substr(0, run));
    s.remove_prefix(run);
    if (s.empty()) break;
    if (s[0] != '\\') return false;  // a quote or a newline inside
    size_t n = appendEscape(s.substr(1), out);
    if (n == 0) return false;
    s.remove_prefix(1 + n);
  }
  return true;
}

bool IsPrintable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(text.substr(i), &cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
    i += n;
  }
  return true;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(text.substr(i), &cp);
    if (n == 0) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      out += "\\x";
      AppendHexByte(&out, b);
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out += "\\x";
          AppendHexByte(&out, static_cast<unsigned char>(cp));
        } else if (cp >= 0x80 && cp < 0xA0) {
          out += "\\u00";
          AppendHexByte(&out, static_cast<unsigned char>(cp));
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

namespace {

// The characters of text as numbers; a byte that starts no UTF-8 sequence
// gets a value of its own above every code point.
std::vector<char32_t> chars(std::string_view text) {
  std::vector<char32_t> out;
  while (!text.empty()) {
    char32_t cp;
    size_t n = DecodeUtf8(text, &cp);
    if (n == 0) {
      cp = 0x110000 + static_cast<unsigned char>(text[0]);
      n = 1;
    }
    out.push_back(cp);
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<char32_t> x = chars(a), y = chars(b);
  std::vector<size_t> previous(y.size() + 1), current(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[y.size()];
}

}  // namespace cliframe
