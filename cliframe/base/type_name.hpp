// The names of C++ types as the framework's messages show them.
#pragma once

#include <string>
#include <typeinfo>

namespace cliframe {

// The demangled name of a type without its namespaces ("PlainCommand" for
// cliframe::cli::PlainCommand); a name the demangler refuses comes back as
// the compiler's mangled one. Thread-safe.
std::string UnqualifiedName(const std::type_info& type);

}  // namespace cliframe
