// Moved to cliframe/runtime/shared_mutex.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/runtime/shared_mutex.hpp"

namespace cliframe::prof {
using runtime::SharedMutex;
}  // namespace cliframe::prof
