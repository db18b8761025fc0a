// Attribute texts: `name:"value"` pairs separated by blanks, as in
//   long:"log-level" env:"LOG_LEVEL" choice:"info" choice:"debug"
// Values are double-quoted with backslash escapes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe {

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
  Attributes() = default;
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace cliframe
