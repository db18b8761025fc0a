// Do not depend on directly: the snake-case names the loader derives from
// field names.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::envconfig::internal {

// The snake-case form of a field name: the name is split before each
// capital, except that a known initialism ("HTTP", "ID", "OAuth", ...) at
// the start of a word stays one word, the longest one winning even when it
// takes the first letter of the next word; the words are lower-cased and
// joined with "_". "ProfilerHTTP" gives "profiler_http", "HTTPServer"
// "https_erver", "ABTest" "a_b_test". Bytes outside ASCII are kept as they
// are. Thread-safe.
std::string SnakeCase(std::string_view name);

}  // namespace cliframe::envconfig::internal
