// Do not depend on directly: the samples the CPU profile's signal handler
// captures, waiting for the profiler's thread to unwind them.
//
// The handler may interrupt any thread at any instruction, so the buffer
// takes no lock and allocates nothing once made: a fixed array of slots,
// each free, being written, ready or being read, switched with atomic
// compare-and-swap. Writers are signal handlers on any thread; the reader
// is one thread at a time. A sample that finds no free slot is counted as
// lost, never waited for.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cliframe::prof::internal::cpu {

// The interrupted registers in DWARF's x86-64 numbering: rax, rdx, rcx,
// rbx, rsi, rdi, rbp, rsp, r8 to r15, then the return-address column, which
// holds the interrupted instruction.
inline constexpr size_t kSampleRegisters = 17;
inline constexpr size_t kStackPointerRegister = 7;
inline constexpr size_t kPcRegister = 16;

// How much of a stack a sample keeps, from its stack pointer up: enough for
// the frames of nearly every program; deeper stacks end in a frame that
// says so.
inline constexpr size_t kStackCopyBytes = 16 * 1024;

// How much of a thread's label set a sample keeps (runtime/labels.hpp's
// flat form): the labels that fit whole; the rest are left out.
inline constexpr size_t kLabelBytes = 512;

// One interruption of one thread, as the handler saw it.
struct CapturedSample {
  uint64_t registers[kSampleRegisters];
  pid_t tid;
  uint32_t periods;     // sampling periods this sample stands for: 1 + the timer's overrun
  uint32_t stackBytes;  // of stack, copied from registers[kStackPointerRegister] on
  uint32_t labelBytes;  // of labels
  char threadName[16];  // as the kernel keeps it, NUL-terminated
  char labels[kLabelBytes];
  unsigned char stack[kStackCopyBytes];
};

// A bounded set of slots for captured samples, mapped on its own when made
// and unmapped when destroyed. Claim and Publish may be called from a
// signal handler; Drain from one thread at a time.
class SampleBuffer {
 public:
  // Maps room for slots samples; Valid() says whether that worked.
  explicit SampleBuffer(size_t slots);
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;

  bool Valid() const { return samples_ != nullptr; }

  // Bytes mapped for the slots.
  size_t MappedBytes() const { return mappedBytes_; }

  // A free slot to write one sample into, or null (counted as lost) when
  // every slot is taken. Async-signal-safe: no lock, no allocation.
  CapturedSample* Claim() noexcept;

  // Hands a slot from Claim to the reader. Async-signal-safe.
  void Publish(CapturedSample* sample) noexcept;

  // Calls read(const CapturedSample&) for every published sample, then
  // frees its slot; returns how many it read. One reader at a time.
  template <class Read>
  size_t Drain(Read read);

  // Samples that found no free slot, since the buffer was made.
  uint64_t Lost() const { return lost_.load(std::memory_order_relaxed); }

 private:
  enum State : uint32_t { kFree, kWriting, kReady };

  // Both in the one mapping: each slot's state, then the samples.
  std::atomic<uint32_t>* states_ = nullptr;
  CapturedSample* samples_ = nullptr;
  size_t count_ = 0;
  size_t mappedBytes_ = 0;
  std::atomic<uint64_t> lost_{0};
};

template <class Read>
size_t SampleBuffer::Drain(Read read) {
  size_t drained = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (states_[i].load(std::memory_order_acquire) != kReady) continue;
    read(static_cast<const CapturedSample&>(samples_[i]));
    states_[i].store(kFree, std::memory_order_release);
    ++drained;
  }
  return drained;
}

}  // namespace cliframe::prof::internal::cpu
