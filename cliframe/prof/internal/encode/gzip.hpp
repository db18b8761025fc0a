// Do not depend on directly: gzip compression through zlib, which is loaded
// with dlopen on the first use, so that a program that writes no profile
// never loads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cliframe::prof::internal {

// The soname loaded: "libz.so.1".
inline constexpr const char* kZlibSoname = "libz.so.1";

// data as one gzip member. None when zlib cannot be loaded or refuses (out
// of memory); profile readers then take the data uncompressed. Thread-safe.
std::optional<std::string> Gzip(std::string_view data);

}  // namespace cliframe::prof::internal
