#include "cliframe/prof/internal/cpu/sample_buffer.hpp"

#include <sys/mman.h>

#include <new>

namespace cliframe::prof::internal::cpu {

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

namespace {

// The states take whole cache lines before the samples, which start aligned.
size_t statesBytes(size_t slots) { return (slots * sizeof(std::atomic<uint32_t>) + 63) / 64 * 64; }

}  // namespace

SampleBuffer::SampleBuffer(size_t slots) {
  size_t bytes = statesBytes(slots) + slots * sizeof(CapturedSample);
  // Mapped, not allocated: the pages are zero and untouched until a sample
  // lands in them, and go back to the system whole when the profile ends.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  states_ = static_cast<std::atomic<uint32_t>*>(memory);
  for (size_t i = 0; i < slots; ++i) new (&states_[i]) std::atomic<uint32_t>(kFree);
  samples_ = reinterpret_cast<CapturedSample*>(static_cast<unsigned char*>(memory) + statesBytes(slots));
  count_ = slots;
  mappedBytes_ = bytes;
}

SampleBuffer::~SampleBuffer() {
  if (states_ != nullptr) munmap(states_, mappedBytes_);
}

CapturedSample* SampleBuffer::Claim() noexcept {
  // From the first slot on, so that only as many slots are ever touched
  // (and their pages made resident) as samples wait at the busiest moment.
  for (size_t at = 0; at < count_; ++at) {
    uint32_t expected = kFree;
    if (states_[at].compare_exchange_strong(expected, kWriting, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
      return &samples_[at];
    }
  }
  lost_.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
}

void SampleBuffer::Publish(CapturedSample* sample) noexcept {
  states_[sample - samples_].store(kReady, std::memory_order_release);
}

}  // namespace cliframe::prof::internal::cpu
