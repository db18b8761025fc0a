// The standard descriptors of a process that was started with some of them
// closed (`prog >&-`, `prog 2>&-`, `prog <&-`).
#pragma once

namespace cliframe {

// Points each of descriptors 0, 1 and 2 that is closed at /dev/null, in
// that order, and leaves open ones alone. Until then the next descriptor
// the program opens (a listening socket, a profile file) would take the
// lowest free number and be written to as standard output or error. A
// descriptor for which /dev/null cannot be opened stays closed; nothing is
// reported. Costs one fcntl per descriptor when all three are open. Call
// it before anything opens a descriptor; not thread-safe against threads
// that open descriptors meanwhile.
void OpenClosedStandardDescriptors() noexcept;

}  // namespace cliframe
