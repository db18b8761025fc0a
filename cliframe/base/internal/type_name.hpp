// Do not depend on directly: type names for declarations.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/type_name.hpp"

namespace cliframe::internal {

using cliframe::UnqualifiedName;

// The demangled, fully qualified name of a type ("std::function<void ()>").
std::string DemangledName(const std::type_info& type);

// T's unqualified name read at compile time from the compiler's signature
// of this function ("... [with T = ns::Name; ...]" or "... [T = ns::Name]"),
// when it is a plain identifier, which the demangler writes the same way;
// empty for anything else (templates, arrays, lambdas, unnamed types), whose
// spelling differs between the two. Saves demangling at start-up.
template <class T>
constexpr std::string_view PlainNameOf() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view markers[] = {"[with T = ", "[T = "};
  for (std::string_view marker : markers) {
    size_t start = signature.find(marker);
    if (start == std::string_view::npos) continue;
    start += marker.size();
    std::string_view full = signature.substr(start, signature.find_first_of(";]", start) - start);
    if (full.find_first_of("<>[]") != std::string_view::npos) return {};
    size_t cut = full.rfind("::");
    std::string_view name = cut == std::string_view::npos ? full : full.substr(cut + 2);
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return {};
    for (char c : name) {
      bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!word) return {};
    }
    return name;
  }
  return {};
}

// UnqualifiedName(typeid(T)), demangling only the names PlainNameOf cannot
// read.
template <class T>
std::string UnqualifiedNameOf() {
  constexpr std::string_view plain = PlainNameOf<T>();
  if constexpr (!plain.empty()) return std::string(plain);
  else return UnqualifiedName(typeid(T));
}

template <class T>
struct CppSpelling {
  static std::string Name() { return DemangledName(typeid(T)); }
};

// T as a C++ programmer writes it, for the messages that name a member's
// type: "double", "unsigned int", "std::string", "std::vector<std::string>",
// "cliframe::Duration", "int*"; a type without a shorter spelling by its
// demangled name. Computed only when a message needs it.
template <class T>
std::string CppTypeName() {
  if constexpr (std::is_const_v<T>) return "const " + CppTypeName<std::remove_const_t<T>>();
  else if constexpr (std::is_pointer_v<T>) return CppTypeName<std::remove_pointer_t<T>>() + "*";
  else return CppSpelling<T>::Name();
}

template <>
struct CppSpelling<std::string> {
  static std::string Name() { return "std::string"; }
};
template <>
struct CppSpelling<Duration> {
  static std::string Name() { return "cliframe::Duration"; }
};
template <class T>
struct CppSpelling<std::vector<T>> {
  static std::string Name() { return "std::vector<" + CppTypeName<T>() + ">"; }
};
template <class K, class V>
struct CppSpelling<std::map<K, V>> {
  static std::string Name() { return "std::map<" + CppTypeName<K>() + ", " + CppTypeName<V>() + ">"; }
};
template <class K, class V>
struct CppSpelling<std::unordered_map<K, V>> {
  static std::string Name() { return "std::unordered_map<" + CppTypeName<K>() + ", " + CppTypeName<V>() + ">"; }
};

}  // namespace cliframe::internal
