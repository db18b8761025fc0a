// Do not depend on directly: the answer to a connection the server will
// not serve (a malformed request, no room left), and the way such a
// connection is closed without losing that answer.
//
// Closing a socket while the client's bytes wait unread in it makes the
// kernel reset the connection, and the reset may destroy the answer before
// the client reads it; so after the answer the sending side is shut and
// what the client still sends is read and dropped for a moment (at most
// kRefusalLinger and 256 KiB), then the socket is closed.
#pragma once

#include <chrono>
#include <cstddef>

namespace cliframe::http::internal {

inline constexpr std::chrono::milliseconds kRefusalLinger{500};

// Writes into out the whole answer with status: the status line, a plain
// text type, "Connection: close" and, unless it answers a HEAD request,
// the body "STATUS Reason". Returns its length; the answer is cut at size
// bytes. Allocates nothing.
size_t FormatRefusal(int status, char* out, size_t size, bool head = false) noexcept;

// Sends the answer with status on fd, shuts its sending side and drains
// it, on the calling thread, for at most kRefusalLinger in all (a client
// that reads nothing does not hold the thread longer); leaves fd open.
// Allocates nothing.
void Refuse(int fd, int status, bool head = false) noexcept;

// Sends the answer with status on fd if the socket takes it at once, and
// leaves the draining and the closing of fd to the thread "http-refuse"
// (started on the first call); never blocks. When that thread cannot
// start or already drains kMaxLingering connections, fd is closed at once.
// Opens no descriptor, so it works when the process has none left.
// Thread-safe.
void RefuseAndClose(int fd, int status) noexcept;

inline constexpr size_t kMaxLingering = 256;

}  // namespace cliframe::http::internal
