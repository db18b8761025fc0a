#include "cliframe/structlog/logger_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace cliframe::structlog {

namespace {

[[gnu::noinline]] Error writeFailed(int fd) {
  const char* reason = std::strerror(errno);  // read before the message's strings can allocate
  return NewError("write fd " + std::to_string(fd) + ": " + reason);
}

}  // namespace

Output FdOutput(int fd) {
  return [fd](std::string_view line) -> Error {
    // The write(2) is made here rather than inside WriteAll, which only
    // finishes after a partial or interrupted one: each frame still on the
    // stack when the kernel returns costs a mispredicted return.
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n == ssize_t(line.size())) return Error();
    if (n < 0 && errno != EINTR) return writeFailed(fd);
    if (WriteAll(fd, line.substr(n < 0 ? 0 : std::size_t(n)))) return Error();
    return writeFailed(fd);
  };
}

int LocalOffset(std::int64_t unixSeconds) {
  std::time_t t = std::time_t(unixSeconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return int(local.tm_gmtoff);
}

TimePoint SystemNow() {
  // CLOCK_REALTIME, which the system clock reads too, asked without the
  // detour through the C++ library.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return TimePoint(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

bool NoColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

}  // namespace cliframe::structlog
