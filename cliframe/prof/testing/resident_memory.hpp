// The resident memory of the test process, for tests that show memory
// going back to the system.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace cliframe::prof::testing {

// Resident memory of the process in bytes; 0 when /proc cannot be read.
inline int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace cliframe::prof::testing
