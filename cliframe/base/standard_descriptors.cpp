#include "cliframe/base/standard_descriptors.hpp"

#include <fcntl.h>

#include <cerrno>

namespace cliframe {

void OpenClosedStandardDescriptors() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every lower one is open by now (unless /dev/null cannot be opened at
    // all), so the new descriptor is fd itself. Not close-on-exec: a child
    // started later inherits it as its own standard descriptor.
    while (::open("/dev/null", O_RDWR) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace cliframe
