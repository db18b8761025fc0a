/*
 * Connects logging to the system: output to a file descriptor, the local zone's offset and the
 * clock.
 */
#include "cliframe/structlog/host.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace cliframe::structlog {

Output FdOutput(int fd) {
  // Keeps only the descriptor's number, so the descriptor must stay open while the output is used.
  return [fd](std::string_view line) -> Error {
    if (WriteAll(fd, line)) return Error();
    return NewError("write fd " + std::to_string(fd) + ": " + std::strerror(errno));
  };
}

int LocalOffset(std::int64_t unixSeconds) {
  std::time_t t = std::time_t(unixSeconds);
  std::tm local{};
  // A time that cannot be converted gets offset 0, as UTC.
  if (localtime_r(&t, &local) == nullptr) return 0;
  return int(local.tm_gmtoff);
}

TimePoint SystemNow() { return TimePoint(std::chrono::system_clock::now()); }

}  // namespace cliframe::structlog
