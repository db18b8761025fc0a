/*
 * Splits attribute text into pairs in one forward scan and answers lookups from a packed copy of
 * them. Next does the parsing; read drives it up to the first fault, copying names and decoded
 * values into chars_ and their offsets into pairs_. The constructor drops the fault that read
 * returns, while Parse turns it into an Error. Lookups walk pairs_ in text order and do not scan
 * the text again.
 */
#include "cliframe/base/attributes.hpp"

#include <algorithm>

#include "cliframe/base/text.hpp"

namespace cliframe {
namespace {

// The cast keeps bytes from 0x80 up, as in UTF-8 names, above ' ' where char is signed.
bool isNameChar(char c) { return static_cast<unsigned char>(c) > ' ' && c != ':' && c != '"' && c != 0x7F; }

}  // namespace

bool AttributeScanner::Next() {
  if (!fault_.empty()) return false;
  const std::string_view t = text_;
  size_t i = at_;
  while (i < t.size() && t[i] == ' ') ++i;
  at_ = i;
  if (i == t.size()) return false;
  size_t start = i;
  while (i < t.size() && isNameChar(t[i])) ++i;
  std::string_view name = t.substr(start, i - start);
  if (name.empty()) {
    fault_ = "expected an attribute name at `" + std::string(t.substr(start)) + "'";
    return false;
  }
  if (i + 1 >= t.size() || t[i] != ':' || t[i + 1] != '"') {
    fault_ = "expected `:\"' after attribute name `" + std::string(name) + "'";
    return false;
  }
  // Index of the opening quote: in `d:"x"` open is 2, the closing quote is at 4 and the next scan
  // starts at 5.
  size_t open = ++i;
  // The value ends at the first quote no backslash escapes; without a
  // backslash before it, that is simply the next quote.
  i = std::min(t.find('"', open + 1), t.size());
  bool escaped = t.substr(open + 1, i - open - 1).find('\\') != std::string_view::npos;
  if (escaped) {
    // The quote found above may be an escaped one: in `"a\"b"` it is at 3, and this walk goes on
    // to 5. A backslash as the last byte carries i past the end, hence the >= below.
    for (i = open + 1; i < t.size() && t[i] != '"'; ++i) {
      if (t[i] == '\\') ++i;
    }
  }
  if (i >= t.size()) {
    fault_ = "unterminated value of attribute `" + std::string(name) + "'";
    return false;
  }
  std::string_view quoted = t.substr(open, i - open + 1);
  std::string_view inner = quoted.substr(1, quoted.size() - 2);
  // Most values hold no escape: such a value is itself, unless it holds a
  // raw newline, which Unquote refuses.
  if (!escaped && inner.find('\n') == std::string_view::npos) {
    value_ = inner;
  } else if (Unquote(quoted, &decoded_)) {
    value_ = decoded_;
  } else {
    fault_ = "invalid value of attribute `" + std::string(name) + "'";
    return false;
  }
  name_ = name;
  // Moves only after a whole pair. No blank is needed before the next one, so `long:"x"short:"y"`
  // gives two pairs.
  at_ = i + 1;
  return true;
}

Attributes::Attributes(std::string_view text) { read(text); }  // lenient: the fault is ignored

std::string Attributes::read(std::string_view text) {
  chars_.clear();
  pairs_.clear();
  // A value never decodes longer than it is written; few texts hold more
  // than eight pairs.
  chars_.reserve(text.size());
  pairs_.reserve(8);
  AttributeScanner scanner(text);
  while (scanner.Next()) {
    Pair pair;
    // Offsets are taken before each append: `a:"bc"` as the first pair gives 0, 1, 1, 2, and the
    // next name starts at 3.
    pair.nameAt = uint32_t(chars_.size());
    pair.nameSize = uint32_t(scanner.Name().size());
    chars_ += scanner.Name();
    pair.valueAt = uint32_t(chars_.size());
    pair.valueSize = uint32_t(scanner.Value().size());
    chars_ += scanner.Value();
    pairs_.push_back(pair);
  }
  return scanner.Fault();
}

Error Attributes::Parse(std::string_view text, Attributes* out) {
  // read clears *out first, so its earlier pairs are gone even when the parse fails.
  std::string fault = out->read(text);
  return fault.empty() ? Error() : NewError(fault);
}

std::string Attributes::Get(std::string_view name) const {
  for (const Pair& pair : pairs_) {
    if (nameOf(pair) == name) return std::string(valueOf(pair));
  }
  return {};
}

bool Attributes::Has(std::string_view name) const {
  return std::any_of(pairs_.begin(), pairs_.end(), [&](const Pair& pair) { return nameOf(pair) == name; });
}

std::vector<std::string> Attributes::GetAll(std::string_view name) const {
  std::vector<std::string> values;
  for (const Pair& pair : pairs_) {
    if (nameOf(pair) == name) values.emplace_back(valueOf(pair));
  }
  return values;
}

std::vector<std::string> Attributes::Names() const {
  std::vector<std::string> names;
  names.reserve(pairs_.size());
  for (const Pair& pair : pairs_) names.emplace_back(nameOf(pair));
  return names;
}

}  // namespace cliframe
