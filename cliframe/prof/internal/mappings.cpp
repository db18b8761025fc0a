#include "cliframe/prof/internal/mappings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace cliframe::prof::internal {

void WriteMappings(const Writer& out) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Read whole before writing: the writer may map memory and change the
  // file under the reader.
  std::string maps;
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    maps.append(buffer, size_t(n));
  }
  close(fd);
  out(maps);
}

}  // namespace cliframe::prof::internal
