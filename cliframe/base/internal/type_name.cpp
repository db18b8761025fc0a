#include "cliframe/base/internal/type_name.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace cliframe::internal {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it must be released with free, not delete.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? demangled.get() : type.name();
}

}  // namespace cliframe::internal

namespace cliframe {

std::string UnqualifiedName(const std::type_info& type) {
  std::string name = internal::DemangledName(type);
  // Cut at the last "::" outside template arguments.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (c == ':' && depth == 0 && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
  }
  return name.substr(start);
}

}  // namespace cliframe
