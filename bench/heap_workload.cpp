// The allocation-heavy workload the heap sampler's cost and accuracy are
// measured on, built with cliframe::heap (heap_workload) and without it
// (heap_workload_plain):
//
//   heap_workload churn <threads> <operations per thread> [fill]
//     each thread keeps 1024 blocks of 16 to 256 bytes and replaces one a
//     step, allocating and freeing from glibc's malloc as a busy service
//     does; with fill it writes each new block whole, as a program uses
//     what it allocates, else one byte of it; prints "work <milliseconds>".
//   heap_workload deep <frames> <allocations>
//     allocates and frees <allocations> blocks of 64 bytes from <frames>
//     nested calls; prints "work <milliseconds>". At rate 1 (every
//     allocation sampled) this times a sample at that depth of stack.
//   heap_workload live <blocks>
//     keeps <blocks> blocks of 16 to 255 bytes live from one function and
//     prints "truth <bytes> estimate <bytes>", the estimate being the
//     in-use bytes the heap profile gives that function as a viewer reads
//     it. Built without cliframe::heap and run with tcmalloc preloaded (and
//     TCMALLOC_SAMPLE_PARAMETER set), the profile holds tcmalloc's samples.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cliframe/prof/profile.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"

namespace {

// A cheap per-thread generator of block sizes.
struct Sizes {
  uint64_t state;
  size_t next(size_t low, size_t high) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return low + size_t(state >> 33) % (high - low);
  }
};

void churn(int threads, int64_t operations, bool fill) {
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      Sizes sizes{uint64_t(t) + 1};
      constexpr size_t kKept = 1024;
      void* kept[kKept] = {};
      for (int64_t i = 0; i < operations; ++i) {
        size_t slot = size_t(i) % kKept;
        std::free(kept[slot]);
        size_t size = sizes.next(16, 257);
        kept[slot] = std::malloc(size);
        std::memset(kept[slot], int(i), fill ? size : 1);
      }
      for (void* p : kept) std::free(p);
    });
  }
  for (std::thread& w : workers) w.join();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("work %.3f\n", ms);
}

[[gnu::noinline]] void allocateAt(int frames, int64_t allocations) {
  if (frames > 1) {
    allocateAt(frames - 1, allocations);
    asm volatile("" ::: "memory");  // a call, not a jump: each level is a frame
    return;
  }
  for (int64_t i = 0; i < allocations; ++i) {
    void* p = std::malloc(64);
    asm volatile("" : : "r"(p) : "memory");
    std::free(p);
  }
}

void deep(int frames, int64_t allocations) {
  auto start = std::chrono::steady_clock::now();
  allocateAt(frames, allocations);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("work %.3f\n", ms);
}

// The pointers are kept outside the heap, so that only the blocks count.
[[gnu::noinline]] int64_t keepBlocks(void** blocks, size_t count) {
  Sizes sizes{42};
  int64_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    size_t size = sizes.next(16, 256);
    blocks[i] = std::malloc(size);
    bytes += int64_t(size);
  }
  return bytes;
}

// The in-use bytes that the heap profile, as a viewer reads it
// (profile.proto, each sample scaled by the sampling rate), gives the
// stacks that pass through function; -1 when the profile cannot be read.
int64_t inuseThrough(const std::string& profile, std::string_view function) {
  std::string error;
  std::optional<cliframe::prof::testing::ReadProfile> p = cliframe::prof::testing::ReadProfileProto(profile, &error);
  if (!p) return -1;
  auto inuse = std::find(p->sampleTypes.begin(), p->sampleTypes.end(), "inuse_space/bytes");
  if (inuse == p->sampleTypes.end()) return -1;
  return p->Total(size_t(inuse - p->sampleTypes.begin()),
                  [&](const cliframe::prof::testing::ReadSample& s) { return s.Calls(function); });
}

void live(size_t count) {
  void* p = mmap(nullptr, count * sizeof(void*), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::exit(1);
  auto** blocks = static_cast<void**>(p);
  int64_t truth = keepBlocks(blocks, count);
  std::string text;
  (void)cliframe::prof::LookupProfile("heap")->WriteTo([&](std::string_view piece) { text.append(piece); }, 0);
  std::printf("truth %lld estimate %lld\n", (long long)truth, (long long)inuseThrough(text, "keepBlocks"));
  for (size_t i = 0; i < count; ++i) std::free(blocks[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || (argc == 5 && std::strcmp(argv[4], "fill") == 0)) && std::strcmp(argv[1], "churn") == 0) {
    churn(std::atoi(argv[2]), std::atoll(argv[3]), argc == 5);
  } else if (argc == 4 && std::strcmp(argv[1], "deep") == 0) {
    deep(std::atoi(argv[2]), std::atoll(argv[3]));
  } else if (argc == 3 && std::strcmp(argv[1], "live") == 0) {
    live(size_t(std::atoll(argv[2])));
  } else {
    std::fprintf(
        stderr,
        "usage: heap_workload churn <threads> <operations> [fill] | deep <frames> <allocations> | live <blocks>\n");
    return 2;
  }
}
