// Do not depend on directly: where StartThread finds the thread-start observer.
#pragma once

#include <atomic>

#include "cliframe/runtime/hooks.hpp"

namespace cliframe::runtime::internal {

// The registered thread-start observer, or null. StartThread calls it
// itself, so that the observer's caller is StartThread's own frame.
extern std::atomic<ThreadStartObserver> threadStartObserver;

}  // namespace cliframe::runtime::internal
