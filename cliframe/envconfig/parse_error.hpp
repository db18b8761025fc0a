// ParseError: the loader's error for a variable whose text does not convert
// to its field's type.
#pragma once

#include <string>

#include "cliframe/base/error.hpp"

namespace cliframe::envconfig {

class ParseError : public ErrorBase {
 public:
  std::string KeyName;    // the prefixed variable name, also when a fallback variable gave the value
  std::string FieldName;  // the field's alternative name, else its snake-case name
  std::string TypeName;   // the field's type: "bool", "int", "int32", "float64", "duration", ...
  std::string Value;      // the variable's text

  // "envconfig.Process: assigning KEY to name: converting 'value' to type bool".
  std::string message() const override;
};

}  // namespace cliframe::envconfig
