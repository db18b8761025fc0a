// The resident memory of this process, for the benchmarks that measure
// memory going back to the system.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace cliframe::prof::testing {

// Resident memory of the process in bytes; 0 when /proc cannot be read.
inline int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Anonymous resident memory of the process in bytes (RssAnon): what the
// process allocated, without the pages of files it maps, which the page
// cache lends and takes back (the debug information that function names
// are read from); 0 when /proc cannot be read.
inline int64_t AnonymousResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssAnon:")) return std::stoll(line.substr(8)) * 1024;
  }
  return 0;
}

}  // namespace cliframe::prof::testing
