#include "cliframe/prof/internal/heap/countdown.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "cliframe/prof/internal/contention/random.hpp"

extern char** environ;

namespace cliframe::prof::internal::heap {

constinit thread_local int64_t bytesUntilSample = 0;

namespace {

// Not read yet: the environment is looked at on the first expiry.
constexpr int64_t kUnread = -1;
// How far a thread counts while sampling is off before it looks again.
constexpr int64_t kOffInterval = int64_t(1) << 30;

constinit std::atomic<int64_t> rate{kUnread};
constinit thread_local bool countdownStarted = false;

// The rate the environment asks for; kDefaultRate when it asks for none
// or for something that is not a count of bytes.
int64_t rateFromEnvironment() noexcept {
  const char* text = std::getenv(kRateVariable);
  if (text == nullptr || *text == '\0') return kDefaultRate;
  char* end = nullptr;
  long long bytes = std::strtoll(text, &end, 10);
  if (*end != '\0' || bytes < 0) return kDefaultRate;
  return bytes;
}

// An exponentially distributed count of bytes with mean rate.
int64_t draw(int64_t mean) noexcept {
  if (mean == 1) return 0;  // every allocation
  constexpr uint64_t kSteps = uint64_t(1) << 53;
  double uniform = double(RandomBelow(kSteps) + 1) / double(kSteps);  // (0, 1]
  double bytes = -std::log(uniform) * double(mean);
  constexpr double kMax = double(int64_t(1) << 62);
  return bytes >= kMax ? int64_t(1) << 62 : int64_t(bytes);
}

}  // namespace

int64_t Rate() noexcept {
  int64_t r = rate.load(std::memory_order_relaxed);
  if (r != kUnread) return r;
  // The C library sets the environment up before anything of the program
  // runs, but the loader may allocate earlier: look again later then.
  if (environ == nullptr) return kDefaultRate;
  int64_t read = rateFromEnvironment();
  rate.compare_exchange_strong(r, read, std::memory_order_relaxed);
  return rate.load(std::memory_order_relaxed);
}

void SetRate(int64_t bytes) noexcept {
  rate.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed);
  countdownStarted = false;
  bytesUntilSample = 0;
}

void PauseCountdown() noexcept { bytesUntilSample = kOffInterval; }

bool NextSample(size_t size) noexcept {
  int64_t mean = Rate();
  if (mean <= 0) {
    PauseCountdown();
    return false;
  }
  if (!countdownStarted) {
    // The first count starts at this allocation: it is sampled when the
    // count runs out inside it.
    countdownStarted = true;
    bytesUntilSample = int64_t(uint64_t(draw(mean)) - size);
    if (bytesUntilSample >= 0) return false;
  }
  bytesUntilSample = draw(mean);
  return true;
}

Weight WeightOf(size_t size, int64_t rate) noexcept {
  if (rate <= 1 || size == 0) return {1, double(size)};
  double chance = -std::expm1(-double(size) / double(rate));
  return {1 / chance, double(size) / chance};
}

}  // namespace cliframe::prof::internal::heap
