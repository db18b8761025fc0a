#include "cliframe/prof/internal/cpu/sampling_signal.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "cliframe/runtime/labels.hpp"

namespace cliframe::prof::internal::cpu {

namespace {

std::atomic<SampleBuffer*> captureTarget{nullptr};
// Handlers between their look at captureTarget and the end of their write.
std::atomic<int> handlersWriting{0};

constexpr uintptr_t kPage = 4096;
// A stack copy may start inside a page: one piece more than it has pages.
constexpr size_t kStackPieces = kStackCopyBytes / kPage + 1;

// The stack from sp up, at most kStackCopyBytes: read page by page, since
// process_vm_readv stops between pieces at the first one it cannot read,
// so a stack whose end is near gives what lies before that end.
uint32_t copyStack(uintptr_t sp, unsigned char* to) noexcept {
  iovec local{to, kStackCopyBytes};
  iovec remote[kStackPieces];
  size_t pieces = 0;
  for (uintptr_t at = sp, end = sp + kStackCopyBytes; at < end; ++pieces) {
    uintptr_t next = std::min(end, (at / kPage + 1) * kPage);
    remote[pieces] = {reinterpret_cast<void*>(at), size_t(next - at)};
    at = next;
  }
  ssize_t copied = process_vm_readv(getpid(), &local, 1, remote, pieces, 0);
  return copied > 0 ? uint32_t(copied) : 0;
}

// As many whole labels of flat (key NUL value NUL ...) as fit in
// kLabelBytes.
uint32_t copyLabels(std::string_view flat, char* to) noexcept {
  size_t whole = 0;
  int nulls = 0;
  for (size_t i = 0; i < flat.size() && i < kLabelBytes; ++i) {
    if (flat[i] == '\0' && ++nulls % 2 == 0) whole = i + 1;
  }
  if (whole > 0) std::memcpy(to, flat.data(), whole);  // an empty set may have no data at all
  return uint32_t(whole);
}

void onSample(int, siginfo_t* info, void* uc) {
  int savedErrno = errno;
  handlersWriting.fetch_add(1);
  if (SampleBuffer* buffer = captureTarget.load()) {
    if (CapturedSample* sample = buffer->Claim()) {
      // A timer's signal folds the expirations the kernel could not deliver
      // into its overrun: one sample stands for all of them.
      uint32_t periods = info->si_code == SI_TIMER ? 1 + uint32_t(std::max(0, info->si_overrun)) : 1;
      CaptureInto(sample, uc, periods);
      buffer->Publish(sample);
    }
  }
  handlersWriting.fetch_sub(1);
  errno = savedErrno;
}

}  // namespace

void CaptureInto(CapturedSample* sample, const void* uc, uint32_t periods) noexcept {
  const greg_t* g = static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs;
  const int order[kSampleRegisters] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8,
                                       REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
  for (size_t i = 0; i < kSampleRegisters; ++i) sample->registers[i] = uint64_t(g[order[i]]);
  sample->tid = gettid();
  sample->periods = periods;
  std::memset(sample->threadName, 0, sizeof sample->threadName);
  (void)prctl(PR_GET_NAME, sample->threadName);
  sample->threadName[sizeof sample->threadName - 1] = '\0';
  sample->labelBytes = copyLabels(runtime::CurrentLabelsFlat(), sample->labels);
  sample->stackBytes = copyStack(uintptr_t(sample->registers[kStackPointerRegister]), sample->stack);
}

bool InstallSamplingHandler() {
  static std::once_flag once;
  static bool installed = false;
  static int failure = 0;
  std::call_once(once, [] {
    struct sigaction action{};
    action.sa_sigaction = onSample;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGPROF, &action, nullptr) == 0;
    failure = errno;
  });
  if (!installed) errno = failure;
  return installed;
}

bool SetCaptureTarget(SampleBuffer* buffer) {
  captureTarget.store(buffer);
  if (buffer != nullptr) return true;
  // A handler that saw the old buffer counted itself in before it looked
  // (both sequentially consistent), so once the count is zero none is left.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (handlersWriting.load() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

}  // namespace cliframe::prof::internal::cpu
