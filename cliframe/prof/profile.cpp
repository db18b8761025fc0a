/*
 * Keeps the profiles in one constant table that ties each name to the functions that count and
 * write it. Listing and lookup hand out pointers into that table, so they stay valid for the whole
 * run and callers must not free them.
 */
#include "cliframe/prof/profile.hpp"

#include <algorithm>
#include <iterator>

#include "cliframe/prof/internal/heap/allocator.hpp"
#include "cliframe/prof/internal/profiles.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_session.hpp"

namespace cliframe::prof {

namespace {

// Sorted by name; constant-initialised, so nothing runs at start-up.
constexpr Profile kProfiles[] = {
    {"allocs", internal::HeapCount, internal::WriteAllocs},
    {"block", internal::BlockCount, internal::WriteBlock},
    {"goroutine", internal::ThreadCount, internal::WriteGoroutine},
    {"heap", internal::HeapCount, internal::WriteHeap},
    {"mutex", internal::MutexCount, internal::WriteMutex},
    {"threadcreate", internal::ThreadCreateCount, internal::WriteThreadCreate},
};

}  // namespace

std::vector<const Profile*> Profiles() {
  std::vector<const Profile*> profiles;
  // Taken by reference, since the address of a copy would dangle after its turn of the loop.
  for (const Profile& p : kProfiles) profiles.push_back(&p);
  return profiles;
}

const Profile* LookupProfile(std::string_view name) {
  // Compares the whole name, case included, so "Heap" finds nothing.
  auto it = std::find_if(std::begin(kProfiles), std::end(kProfiles), [&](const Profile& p) { return p.Name() == name; });
  return it == std::end(kProfiles) ? nullptr : &*it;
}

void RunGC() {
  internal::DropSymbolizerCaches();  // before: what it frees is then given back too
  internal::ReleaseFreeMemory();
}

}  // namespace cliframe::prof
