#include "cliframe/structlog/text_formatter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/base/hex.hpp"
#include "cliframe/structlog/internal/number.hpp"

namespace cliframe::structlog {

namespace {

constexpr int kBrightBlack = 90;
constexpr int kCyan = 36;

// What a text asks of the name=value layout: kQuoted when it holds any
// byte but the ASCII letters, the digits, "-" and "."; kControls when it
// holds a byte that may begin a control character: C0 and DEL; 0xC2, which
// begins U+0080-U+009F in UTF-8; and 0x80-0x9F, C1 controls when they stand
// alone (a terminal in an 8-bit mode obeys them).
enum TextClass : unsigned { kPlainText = 0, kQuoted = 1, kControls = 2 };

// The bytes that a text of the name=value layout may hold unquoted.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['-'] = table['.'] = true;
  return table;
}();

// Whether any byte of the 8 in word is zero; exact for the word as a whole.
constexpr bool anyZeroByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  return ((word - kOnes) & ~word & kHighs) != 0;
}

// Whether any of the 8 bytes in word may begin a control character.
constexpr bool wordMayHoldControls(std::uint64_t word) {
  constexpr std::uint64_t kEach = 0x0101010101010101, kHighs = 0x8080808080808080;
  bool belowBlank = ((word - 0x20 * kEach) & ~word & kHighs) != 0;  // a byte below 0x20
  return belowBlank || anyZeroByte(word ^ (0x7f * kEach)) || anyZeroByte(word ^ (0xc2 * kEach)) ||
         anyZeroByte((word & (0xe0 * kEach)) ^ (0x80 * kEach));  // 0x80-0x9F
}

// Eight bytes at a time, the last word overlapping the one before: every
// text of a record passes here.
bool mayHoldControls(std::string_view text) {
  const char* p = text.data();
  std::size_t size = text.size();
  if (size < 8) {
    return std::any_of(p, p + size, [](char ch) {
      auto c = static_cast<unsigned char>(ch);
      return c < 0x20 || c == 0x7f || c == 0xc2 || (c >= 0x80 && c < 0xa0);
    });
  }
  std::uint64_t word;
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (wordMayHoldControls(word)) return true;
  }
  std::memcpy(&word, p + size - 8, 8);
  return wordMayHoldControls(word);
}

// The class of text. A control byte is no plain byte, so it needs quotes.
unsigned classOf(std::string_view text) {
  if (mayHoldControls(text)) return kQuoted | kControls;
  bool plain = std::all_of(text.begin(), text.end(), [](char c) { return kPlain[static_cast<unsigned char>(c)]; });
  return plain ? kPlainText : kQuoted;
}

// The most bytes putEscaped writes for a text of size bytes of the class
// seen: "\x1b" for one byte is the widest escape.
constexpr std::size_t maxEscapedSize(std::size_t size, unsigned seen) { return seen & kControls ? 4 * size : size; }

// The length of the well-formed UTF-8 sequence that starts text, whose
// first byte is not ASCII; 0 when none starts there.
std::size_t sequenceLength(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
  if (lead >= 0xf5 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// Writes introducer and byte in two hex digits at p; returns the end.
char* putHexEscape(char* p, std::string_view introducer, unsigned char byte) {
  p = PutBytes(p, introducer);
  *p++ = HexDigit(byte >> 4);
  *p++ = HexDigit(byte);
  return p;
}

// Writes text, whose class is seen, at p, which has room for
// maxEscapedSize(text.size(), seen) bytes, with its control characters as
// escapes: \n, \r and \t, "\x" and two hex digits for the other C0 bytes,
// DEL and a stray byte 0x80-0x9F, "\u00" and two for U+0080-U+009F.
// Returns the end.
char* putEscaped(char* p, std::string_view text, unsigned seen) {
  if (!(seen & kControls)) return PutBytes(p, text);
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      if (c == '\n') p = PutBytes(p, "\\n");
      else if (c == '\r') p = PutBytes(p, "\\r");
      else if (c == '\t') p = PutBytes(p, "\\t");
      else p = putHexEscape(p, "\\x", c);
      ++i;
      continue;
    }
    std::size_t length = c < 0x80 ? 1 : sequenceLength(text.substr(i));
    if (length == 0) {
      if (c < 0xa0) p = putHexEscape(p, "\\x", c);
      else *p++ = char(c);
      ++i;
    } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      p = putHexEscape(p, "\\u00", static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else {
      p = PutBytes(p, text.substr(i, length));
      i += length;
    }
  }
  return p;
}

// Appends text with its control characters as escapes.
void appendEscaped(std::string* out, std::string_view text) {
  unsigned seen = classOf(text);
  AppendBounded(out, maxEscapedSize(text.size(), seen), [=](char* p) { return putEscaped(p, text, seen); });
}

// Writes text, escaped, as a coloured piece: ESC "[" code "m", text, ESC
// "[0m"; without codes when colors is off or the piece is empty.
void appendColored(std::string* out, bool colors, int code, std::string_view text) {
  if (text.empty()) return;
  if (!colors) return appendEscaped(out, text);
  out->append("\x1b[");
  AppendInteger(out, code);
  out->push_back('m');
  appendEscaped(out, text);
  out->append("\x1b[0m");
}

// Appends value as both text layouts render it, unquoted, its texts
// escaped. Arrays and objects read like "[a 1]" and "{k:v n:1}".
void appendValue(std::string* out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out->append("<nil>"); return;
    case Value::Kind::Bool: out->append(value.boolean() ? "true" : "false"); return;
    case Value::Kind::Int: AppendInteger(out, value.integer()); return;
    case Value::Kind::Uint: AppendInteger(out, value.unsignedInteger()); return;
    case Value::Kind::Double: internal::AppendTextNumber(out, value.number()); return;
    case Value::Kind::Text: appendEscaped(out, value.text()); return;
    case Value::Kind::Error: appendEscaped(out, value.error().message()); return;
    case Value::Kind::Array: {
      out->push_back('[');
      bool first = true;
      for (const Value& item : value.array()) {
        if (!first) out->push_back(' ');
        first = false;
        appendValue(out, item);
      }
      out->push_back(']');
      return;
    }
    case Value::Kind::Object: {
      out->push_back('{');
      bool first = true;
      for (const auto& [name, item] : value.object()) {
        if (!first) out->push_back(' ');
        first = false;
        appendEscaped(out, name);
        out->push_back(':');
        appendValue(out, item);
      }
      out->push_back('}');
      return;
    }
  }
}

// The most bytes putQuoted writes for a text of size bytes of the class
// seen.
constexpr std::size_t maxQuotedSize(std::size_t size, unsigned seen) { return maxEscapedSize(size, seen) + 2; }

// Writes text, whose class is seen, by the quoting rule of the name=value
// layout at p, which has room for maxQuotedSize(text.size(), seen) bytes,
// its control characters escaped (and so quoted); returns the end.
char* putQuoted(char* p, std::string_view text, unsigned seen) {
  if (!(seen & kQuoted)) return PutBytes(p, text);
  *p++ = '"';
  p = putEscaped(p, text, seen);
  *p++ = '"';
  return p;
}

// Appends text by the quoting rule of the name=value layout.
void appendQuoted(std::string* out, std::string_view text) {
  unsigned seen = classOf(text);
  AppendBounded(out, maxQuotedSize(text.size(), seen), [=](char* p) { return putQuoted(p, text, seen); });
}

void appendNameValueField(std::string* out, const Value& value) {
  if (value.kind() == Value::Kind::Text) {
    appendQuoted(out, value.text());
  } else if (value.kind() == Value::Kind::Error) {
    appendQuoted(out, value.error().message());
  } else {
    appendValue(out, value);
  }
}

// Appends the fields of the name=value layout, separated by blanks.
void appendNameValueFields(const Record& record, std::string* out) {
  bool first = true;
  record.ForEachField([&](std::string_view name, const Value& value) {
    if (!first) out->push_back(' ');
    first = false;
    appendEscaped(out, name);
    out->push_back('=');
    appendNameValueField(out, value);
  });
}

// The name=value fields of an entry, rendered once.
struct TextPrepared final : PreparedFields {
  using PreparedFields::PreparedFields;
  std::string nameValueFields;
};

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t begin = s.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kSpace) - begin + 1);
}

}  // namespace

TextFormatter::TextFormatter(ZoneOffset offset, std::function<bool()> isTerminal, std::function<bool()> colorsOff)
    : timestamp_(std::move(offset)), isTerminal_(std::move(isTerminal)), colorsOff_(std::move(colorsOff)) {}

std::shared_ptr<const PreparedFields> TextFormatter::Prepare(const Fields& fields) const {
  auto prepared = std::make_shared<TextPrepared>(id());
  appendNameValueFields(Record(fields, {}, TimePoint(), Level::Info, "", {}), &prepared->nameValueFields);
  return prepared;
}

bool TextFormatter::onTerminal() const {
  std::call_once(decided_, [this] {
    terminal_ = isTerminal_();
    colors_ = !(colorsOff_ && colorsOff_());
  });
  return terminal_;
}

Error TextFormatter::Format(const Record& record, std::string* line) const {
  if (onTerminal()) {
    appendTerminal(record, line);
  } else {
    appendNameValue(record, line);
  }
  return Error();
}

void TextFormatter::appendTerminal(const Record& record, std::string* line) const {
  int color = LevelColor(record.level);

  // The prefix: a "prefix" field, else a non-empty "[word]" opening the
  // message's first line, which then leaves the message.
  std::string prefix;
  std::string_view message = record.message;
  if (const Value* field = record.Find("prefix")) {
    prefix.push_back(' ');
    appendValue(&prefix, *field);
    prefix += ':';
  } else if (message.starts_with('[')) {
    std::size_t close = message.find_first_of("]\n", 1);
    if (close != std::string_view::npos && message[close] == ']' && close > 1) {
      prefix.push_back(' ');
      prefix.append(message.substr(1, close - 1));
      prefix += ':';
      message = trimSpace(message.substr(close + 1));
    }
  }

  char stamp[Timestamp::kMaxSize + 2];
  stamp[0] = '[';
  char* stampEnd = timestamp_.Write(record.time, stamp + 1);
  *stampEnd++ = ']';
  appendColored(line, colors_, kBrightBlack, std::string_view(stamp, std::size_t(stampEnd - stamp)));
  line->push_back(' ');
  appendColored(line, colors_, color, LevelLabel(record.level));
  appendColored(line, colors_, kCyan, prefix);
  line->push_back(' ');
  appendEscaped(line, message);
  record.ForEachField([&](std::string_view name, const Value& value) {
    if (name == "prefix") return;
    line->push_back(' ');
    appendColored(line, colors_, color, name);
    line->push_back('=');
    appendValue(line, value);
  });
  line->push_back('\n');
}

void TextFormatter::appendNameValue(const Record& record, std::string* line) const {
  const std::string* prepared =
      usesPrepared(record) ? &static_cast<const TextPrepared*>(record.prepared)->nameValueFields : nullptr;
  constexpr std::string_view kTime = "time=\"", kLevel = "\" level=", kMsg = "msg=";
  constexpr std::size_t kLongestLevel = [] {
    std::size_t n = 0;
    for (Level level : kAllLevels) n = std::max(n, LevelName(level).size());
    return n;
  }();
  // Room for the longest line these parts can make (the prepared fields
  // and the newline included).
  unsigned messageClass = classOf(record.message);
  std::size_t most = kTime.size() + Timestamp::kMaxSize + kLevel.size() + kLongestLevel + 1 + kMsg.size() +
                     maxQuotedSize(record.message.size(), messageClass) + 1 +
                     (prepared != nullptr ? prepared->size() : 0) + 1;
  AppendBounded(line, most, [&](char* p) {
    // The timestamp always holds ":", so it is always quoted.
    p = PutBytes(p, kTime);
    p = timestamp_.Write(record.time, p);
    p = PutBytes(p, kLevel);
    p = PutBytes(p, LevelName(record.level));
    *p++ = ' ';
    bool hasFields = !record.fields->empty() || !record.extra.empty();
    if (!record.message.empty()) {
      p = PutBytes(p, kMsg);
      p = putQuoted(p, record.message, messageClass);
      if (hasFields) *p++ = ' ';
    }
    if (prepared != nullptr) {
      p = PutBytes(p, *prepared);
      *p++ = '\n';
    }
    return p;
  });
  if (prepared != nullptr) return;
  appendNameValueFields(record, line);
  line->push_back('\n');
}

}  // namespace cliframe::structlog
