// Do not depend on directly: the loop that serves one connection, request
// after request, as Serve runs it on each connection's thread (and as the
// request fuzzer drives it over a socket pair).
#pragma once

#include "cliframe/http/handler.hpp"

namespace cliframe::http::internal {

// Serves requests on fd until the client closes or a request ends the
// connection; closes fd. Never throws.
void ServeConnection(int fd, const Handler& handler);

}  // namespace cliframe::http::internal
