// Moved to cliframe/runtime/lock_guard.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/runtime/lock_guard.hpp"

namespace cliframe::prof {
using runtime::LockGuard;
using runtime::SharedLockGuard;
using runtime::UniqueLock;
}  // namespace cliframe::prof
