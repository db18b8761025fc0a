#include "cliframe/structlog/text_formatter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/structlog/internal/number.hpp"

namespace cliframe::structlog {

namespace {

constexpr int kBrightBlack = 90;
constexpr int kCyan = 36;

// Writes text as a coloured piece: ESC "[" code "m", text, ESC "[0m"; an
// empty piece without codes.
void appendColored(std::string* out, int code, std::string_view text) {
  if (text.empty()) return;
  out->append("\x1b[");
  AppendInteger(out, code);
  out->push_back('m');
  out->append(text);
  out->append("\x1b[0m");
}

// Appends value as both text layouts render it, unquoted. Arrays and
// objects read like "[a 1]" and "{k:v n:1}".
void appendValue(std::string* out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out->append("<nil>"); return;
    case Value::Kind::Bool: out->append(value.boolean() ? "true" : "false"); return;
    case Value::Kind::Int: AppendInteger(out, value.integer()); return;
    case Value::Kind::Uint: AppendInteger(out, value.unsignedInteger()); return;
    case Value::Kind::Double: internal::AppendTextNumber(out, value.number()); return;
    case Value::Kind::Text: out->append(value.text()); return;
    case Value::Kind::Error: out->append(value.error().message()); return;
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
        out->append(name);
        out->push_back(':');
        appendValue(out, item);
      }
      out->push_back('}');
      return;
    }
  }
}

// The bytes that a text of the name=value layout may hold unquoted.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['-'] = table['.'] = true;
  return table;
}();

bool needsQuoting(std::string_view text) {
  return !std::all_of(text.begin(), text.end(), [](char c) { return kPlain[static_cast<unsigned char>(c)]; });
}

// The most bytes putQuoted writes for a text of size bytes.
constexpr std::size_t maxQuotedSize(std::size_t size) { return size + 2; }

// Writes text by the quoting rule of the name=value layout at p, which has
// room for maxQuotedSize(text.size()) bytes; returns the end.
char* putQuoted(char* p, std::string_view text) {
  if (!needsQuoting(text)) return PutBytes(p, text);
  *p++ = '"';
  p = PutBytes(p, text);
  *p++ = '"';
  return p;
}

// Appends text by the quoting rule of the name=value layout.
void appendQuoted(std::string* out, std::string_view text) {
  AppendBounded(out, maxQuotedSize(text.size()), [text](char* p) { return putQuoted(p, text); });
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
    out->append(name);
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

TextFormatter::TextFormatter(ZoneOffset offset, std::function<bool()> isTerminal)
    : timestamp_(std::move(offset)), isTerminal_(std::move(isTerminal)) {}

std::shared_ptr<const PreparedFields> TextFormatter::Prepare(const Fields& fields) const {
  auto prepared = std::make_shared<TextPrepared>(id());
  appendNameValueFields(Record(fields, {}, TimePoint(), Level::Info, "", {}), &prepared->nameValueFields);
  return prepared;
}

bool TextFormatter::onTerminal() const {
  std::call_once(decided_, [this] { terminal_ = isTerminal_(); });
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
  appendColored(line, kBrightBlack, std::string_view(stamp, std::size_t(stampEnd - stamp)));
  line->push_back(' ');
  appendColored(line, color, LevelLabel(record.level));
  appendColored(line, kCyan, prefix);
  line->push_back(' ');
  line->append(message);
  record.ForEachField([&](std::string_view name, const Value& value) {
    if (name == "prefix") return;
    line->push_back(' ');
    appendColored(line, color, name);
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
  std::size_t most = kTime.size() + Timestamp::kMaxSize + kLevel.size() + kLongestLevel + 1 + kMsg.size() +
                     maxQuotedSize(record.message.size()) + 1 + (prepared != nullptr ? prepared->size() : 0) + 1;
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
      p = putQuoted(p, record.message);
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
