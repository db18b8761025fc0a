// Do not depend on directly: JSON strings for the trace.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::prof::internal {

// Appends text as a JSON string, quotes included: '"', '\' and the control
// characters are escaped, invalid UTF-8 becomes U+FFFD, so that any bytes
// give a string every JSON reader accepts.
void AppendJsonString(std::string* out, std::string_view text);

}  // namespace cliframe::prof::internal
