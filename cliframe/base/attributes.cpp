#include "cliframe/base/attributes.hpp"

#include "cliframe/base/text.hpp"

namespace cliframe {
namespace {

bool isNameChar(char c) { return static_cast<unsigned char>(c) > ' ' && c != ':' && c != '"' && c != 0x7F; }

// Reads text into pairs; returns the fault, or an empty text when the whole
// text follows the form.
std::string readPairs(std::string_view t, std::vector<std::pair<std::string, std::string>>* pairs) {
  size_t i = 0;
  while (true) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i == t.size()) return {};
    size_t start = i;
    while (i < t.size() && isNameChar(t[i])) ++i;
    std::string name(t.substr(start, i - start));
    if (name.empty()) return "expected an attribute name at `" + std::string(t.substr(start)) + "'";
    if (i + 1 >= t.size() || t[i] != ':' || t[i + 1] != '"') {
      return "expected `:\"' after attribute name `" + name + "'";
    }
    size_t open = ++i;
    for (++i; i < t.size() && t[i] != '"'; ++i) {
      if (t[i] == '\\') ++i;
    }
    if (i >= t.size()) return "unterminated value of attribute `" + name + "'";
    std::string value;
    if (!Unquote(t.substr(open, i - open + 1), &value)) return "invalid value of attribute `" + name + "'";
    ++i;
    pairs->emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace

Attributes::Attributes(std::string_view text) { readPairs(text, &pairs_); }

Error Attributes::Parse(std::string_view text, Attributes* out) {
  out->pairs_.clear();
  std::string fault = readPairs(text, &out->pairs_);
  return fault.empty() ? Error() : NewError(fault);
}

std::string Attributes::Get(std::string_view name) const {
  for (const auto& [key, value] : pairs_) {
    if (key == name) return value;
  }
  return {};
}

bool Attributes::Has(std::string_view name) const {
  for (const auto& pair : pairs_) {
    if (pair.first == name) return true;
  }
  return false;
}

std::vector<std::string> Attributes::GetAll(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : pairs_) {
    if (key == name) values.push_back(value);
  }
  return values;
}

std::vector<std::string> Attributes::Names() const {
  std::vector<std::string> names;
  for (const auto& pair : pairs_) names.push_back(pair.first);
  return names;
}

}  // namespace cliframe
