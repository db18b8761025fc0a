// Do not depend on directly: type names for declarations.
#pragma once

#include <string>
#include <typeinfo>

namespace cliframe::internal {

// The demangled name of a type without its namespaces ("PlainCommand" for
// cliframe::cli::PlainCommand).
std::string UnqualifiedName(const std::type_info& type);

}  // namespace cliframe::internal
