// Moved to cliframe/runtime/mutex.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::prof {
using runtime::Mutex;
using runtime::MutexHolder;
using runtime::ConditionVariable;
}  // namespace cliframe::prof
