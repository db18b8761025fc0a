/*
 * Blocks for the lock, exclusive or shared, after the inline try failed, passing its own return
 * address to the recorder.
 */
#include "cliframe/runtime/shared_mutex.hpp"

#include "cliframe/runtime/internal/contention.hpp"

namespace cliframe::runtime {

void SharedMutex::lockSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock(); }, __builtin_return_address(0), this);
}

void SharedMutex::lockSharedSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock_shared(); }, __builtin_return_address(0), this);
}

}  // namespace cliframe::runtime
