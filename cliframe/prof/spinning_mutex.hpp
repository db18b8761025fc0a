// Moved to cliframe/runtime/spinning_mutex.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/runtime/spinning_mutex.hpp"

namespace cliframe::prof {
using runtime::SpinningMutex;
}  // namespace cliframe::prof
