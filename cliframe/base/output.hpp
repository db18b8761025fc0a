// Where texts go: a Writer takes one whole text and delivers it in one piece.
#pragma once

#include <functional>
#include <string_view>

namespace cliframe {

// Delivers one whole text. The standard ones write it with one write(2)
// (more only when the kernel takes part of it), so lines from several
// threads never mix.
using Writer = std::function<void(std::string_view)>;

// Writes all of text to fd, retrying after a partial write or EINTR.
// Returns false when the descriptor refuses it (errno tells why).
bool WriteAll(int fd, std::string_view text);

// WriteAll for a connected socket: send(2) with MSG_NOSIGNAL, so that a
// peer that has gone away makes it return false (errno EPIPE or
// ECONNRESET) instead of raising SIGPIPE.
bool SendAll(int fd, std::string_view data);

// A Writer for fd; failures are ignored.
Writer FdWriter(int fd);

// Writers for standard output and standard error.
const Writer& StandardOutput();
const Writer& StandardError();

}  // namespace cliframe
