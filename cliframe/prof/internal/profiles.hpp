// Do not depend on directly: the count and the writer of each named
// profile (profile.hpp says what they hold and how they are written).
#pragma once

#include <cstdint>

#include "cliframe/base/output.hpp"

namespace cliframe::prof::internal {

int64_t HeapCount();
void WriteHeap(const Writer& out, int debug);
void WriteAllocs(const Writer& out, int debug);

int64_t ThreadCount();
void WriteGoroutine(const Writer& out, int debug);

int64_t ThreadCreateCount();
void WriteThreadCreate(const Writer& out, int debug);

int64_t BlockCount();
void WriteBlock(const Writer& out, int debug);

int64_t MutexCount();
void WriteMutex(const Writer& out, int debug);

}  // namespace cliframe::prof::internal
