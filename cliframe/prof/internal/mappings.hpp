// Do not depend on directly: the process's mappings after a profile.
#pragma once

#include "cliframe/base/output.hpp"

namespace cliframe::prof::internal {

// Writes /proc/self/maps as it stands into out, so that the addresses of a
// profile written before it resolve to their modules. Writes nothing when
// the file cannot be read.
void WriteMappings(const Writer& out);

}  // namespace cliframe::prof::internal
