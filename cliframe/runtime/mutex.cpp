#include "cliframe/runtime/mutex.hpp"

#include "cliframe/prof/internal/contention_table.hpp"

namespace cliframe::prof {

void Mutex::lockSlowly() {
  internal::AcquireRecorded([this] { mutex_.lock(); }, __builtin_return_address(0));
}

void ConditionVariable::waitOn(Mutex& mutex) {
  auto wait = [this](std::unique_lock<std::mutex>& native) {
    cv_.wait(native);
    return std::cv_status::no_timeout;
  };
  if (internal::BlockProfiling()) timed(mutex, wait);
  else waitNative(mutex, wait);
}

void ConditionVariable::recordWait(std::chrono::nanoseconds waited) {
  internal::RecordBlockingWait(waited, __builtin_return_address(0));
}

}  // namespace cliframe::prof
