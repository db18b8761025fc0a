#include "cliframe/runtime/shared_mutex.hpp"

#include "cliframe/prof/internal/contention_table.hpp"

namespace cliframe::prof {

void SharedMutex::lockSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock(); }, __builtin_return_address(0));
}

void SharedMutex::lockSharedSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock_shared(); }, __builtin_return_address(0));
}

}  // namespace cliframe::prof
