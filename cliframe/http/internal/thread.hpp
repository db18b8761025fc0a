// Do not depend on directly: starts the server's named, detached threads.
#pragma once

#include <functional>
#include <string>

namespace cliframe::http::internal {

// Runs body on a new detached thread called name (at most 15 bytes).
// Returns false when the system cannot start another thread.
bool StartDetachedThread(std::string name, std::function<void()> body);

}  // namespace cliframe::http::internal
