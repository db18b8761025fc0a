/*
 * Answers terminal questions through isatty and an ioctl; a failed size query gives width 0.
 */
#include "cliframe/base/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cliframe {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalWidth(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace cliframe
