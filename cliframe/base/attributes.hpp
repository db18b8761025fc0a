// Attribute texts: `name:"value"` pairs separated by blanks, as in
//   long:"log-level" env:"LOG_LEVEL" choice:"info" choice:"debug"
// Values are double-quoted with backslash escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe {

// Steps through the pairs of an attribute text in place, for a reader that
// looks at each pair once: nothing is copied but a value with escapes.
class AttributeScanner {
 public:
  explicit AttributeScanner(std::string_view text) : text_(text) {}

  // Moves to the next pair. Returns false at the end of the text, and at
  // the first part that does not follow the form, which Fault() then names;
  // the scanner stays there.
  bool Next();
  // The current pair's name, a view into the text.
  std::string_view Name() const { return name_; }
  // The current pair's value, decoded; valid until the next call of Next.
  std::string_view Value() const { return value_; }
  // What the text has wrong where the scan stopped; empty when it is whole.
  const std::string& Fault() const { return fault_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  std::string_view name_;
  std::string_view value_;
  std::string decoded_;  // the value of a pair with escapes
  std::string fault_;
};

class Attributes {
 public:
  // Reads text leniently: the pairs up to the first part that does not
  // follow the form; everything behind it reads as absent.
  explicit Attributes(std::string_view text);

  // Reads text strictly: fails, naming what was expected and where, when
  // any part of it does not follow the form. *out then holds the pairs
  // before the fault.
  static Error Parse(std::string_view text, Attributes* out);

  // The value of the first pair called name; empty when there is none.
  std::string Get(std::string_view name) const;
  // Whether a pair called name exists (`default:""` exists and is empty).
  bool Has(std::string_view name) const;
  // The values of every pair called name, in order.
  std::vector<std::string> GetAll(std::string_view name) const;
  // The names of the pairs, in order, repeated names included.
  std::vector<std::string> Names() const;

 private:
  // Where a pair's name and value lie in chars_ (offsets, so that copies
  // and moves of the object keep them right).
  struct Pair {
    uint32_t nameAt, nameSize, valueAt, valueSize;
  };

  Attributes() = default;
  // Reads text into the pairs until the first fault, which it returns.
  std::string read(std::string_view text);
  std::string_view nameOf(const Pair& pair) const { return std::string_view(chars_).substr(pair.nameAt, pair.nameSize); }
  std::string_view valueOf(const Pair& pair) const {
    return std::string_view(chars_).substr(pair.valueAt, pair.valueSize);
  }

  // Every name and decoded value back to back: one allocation, not two per pair.
  std::string chars_;
  std::vector<Pair> pairs_;
};

}  // namespace cliframe
