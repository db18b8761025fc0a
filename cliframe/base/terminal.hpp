// Terminal facts of the standard descriptors.
#pragma once

namespace cliframe {

// Whether fd is a terminal.
bool IsTerminal(int fd);

// The column count of the terminal on fd; 0 when fd is no terminal or the
// width is unknown.
int TerminalWidth(int fd);

}  // namespace cliframe
