/*
 * Builds the message afresh from the four public fields, with Value quoted but unescaped.
 */
#include "cliframe/envconfig/parse_error.hpp"

namespace cliframe::envconfig {

std::string ParseError::message() const {
  return "envconfig.Process: assigning " + KeyName + " to " + FieldName + ": converting '" + Value + "' to type " +
         TypeName;
}

}  // namespace cliframe::envconfig
