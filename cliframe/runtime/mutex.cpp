/*
 * Holds the out-of-line parts of locking and waiting; lockSlowly runs only after a timed lock's
 * try_lock has failed.
 */
#include "cliframe/runtime/mutex.hpp"

#include "cliframe/runtime/internal/contention.hpp"

namespace cliframe::runtime {

void Mutex::lockSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock(); }, __builtin_return_address(0), this);
}

void ConditionVariable::waitOn(Mutex& mutex) {
  auto wait = [this](std::unique_lock<std::mutex>& native) {
    cv_.wait(native);
    // This wait has no deadline, so it cannot time out; timed stores the result, which a void
    // return would not allow.
    return std::cv_status::no_timeout;
  };
  if (internal::ConditionWaitsTimed()) timed(mutex, wait);
  else waitNative(mutex, wait);
}

void ConditionVariable::recordWait(std::chrono::nanoseconds waited) {
  internal::RecordWait(WaitKind::kCondition, waited, __builtin_return_address(0), this);
}

}  // namespace cliframe::runtime
