// Header: the fields of a request or response head, looked up by name
// without regard to case.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/http/internal/fold.hpp"

namespace cliframe::http {

class Header {
 public:
  // Every field: its name as first spelled, and its values in the order
  // added. Ordered by name without regard to case.
  using Fields = std::map<std::string, std::vector<std::string>, internal::CaseLess>;

  // Makes value the only value of name.
  void Set(std::string_view name, std::string_view value);
  // Adds value after name's existing values.
  void Add(std::string_view name, std::string_view value);
  // Removes name with all its values; nothing when absent.
  void Del(std::string_view name);
  // The first value of name; empty when absent.
  std::string Get(std::string_view name) const;
  // Every value of name; empty when absent.
  std::vector<std::string> Values(std::string_view name) const;
  // Whether name has a value (possibly empty).
  bool Has(std::string_view name) const;
  // All fields, for a server writing them out.
  const Fields& All() const { return fields_; }

 private:
  Fields fields_;
};

}  // namespace cliframe::http
