// Named profiles: snapshots of the process's state that a profile viewer
// reads, each with a name and a count of the entries it holds right now.
//
//   "allocs"        sampled allocations, freed or not (under tcmalloc, which
//                   keeps only the live ones, what "heap" holds)
//   "block"         sampled waits for locks and condition variables
//   "goroutine"     every thread with its stack (a goroutine is a thread)
//   "heap"          sampled live allocations
//   "mutex"         sampled contended locks with their waits
//   "threadcreate"  the threads known to have been created: the main thread
//                   and those started by StartThread, with their creating stacks
//
// Heap samples come from cliframe's own sampler when the program links
// cliframe::heap (heap_sampling.hpp sets its rate), or from tcmalloc's when
// tcmalloc is the allocator (the CMake option CLIFRAME_TCMALLOC, or
// LD_PRELOAD=libtcmalloc.so.4, with TCMALLOC_SAMPLE_PARAMETER set); with
// neither, the heap profiles hold no samples and their text gives glibc's
// statistics.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"

namespace cliframe::prof {

class Profile {
 public:
  using CountFunction = int64_t (*)();
  using WriteFunction = void (*)(const Writer& out, int debug);

  constexpr Profile(std::string_view name, CountFunction count, WriteFunction write)
      : name_(name), count_(count), write_(write) {}

  // The profile's name.
  std::string_view Name() const { return name_; }

  // How many entries the profile holds now. Thread-safe.
  int64_t Count() const { return count_(); }

  // Writes the profile into out. debug 0: a gzipped profile.proto message
  // with the functions, source lines, inlined frames and mappings inside,
  // which go tool pprof and other viewers read without the binary: heap
  // and allocs count alloc_objects, alloc_space, inuse_objects and
  // inuse_space (inuse_space shown first for heap, alloc_space for
  // allocs), block and mutex contentions and delay in nanoseconds,
  // goroutine one sample per thread labelled with its name and state,
  // threadcreate the threads each creating stack started. Any other
  // value: readable text with function names, grouped stacks and counts;
  // debug >= 2 for "goroutine": one block per thread with its id, name,
  // state and stack. Without libdw the text and the message show addresses
  // and say why there are no names. Never fails today; the Error is the
  // place for a profile that can. Thread-safe.
  Error WriteTo(const Writer& out, int debug) const {
    write_(out, debug);
    return {};
  }

 private:
  std::string_view name_;
  CountFunction count_;
  WriteFunction write_;
};

// The six profiles, sorted by name. Thread-safe.
std::vector<const Profile*> Profiles();

// The profile called name, or null when there is none. Thread-safe.
const Profile* LookupProfile(std::string_view name);

// The full garbage collection of the heap profile: drops what naming
// functions has read and kept (its session, tables and mapped files), then
// returns free memory to the system (tcmalloc's ReleaseFreeMemory when it
// is the allocator, else malloc_trim(0); cliframe::heap's freed samples
// give theirs back as they are freed). The heap profiles need none: a
// freed block leaves the in-use counts at once. Thread-safe.
void RunGC();

}  // namespace cliframe::prof
