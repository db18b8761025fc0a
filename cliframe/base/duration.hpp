// Durations as text: "1s", "300ms", "-1.5h", "1h30m".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/base/result.hpp"

namespace cliframe {

using Duration = std::chrono::nanoseconds;

// Parses an optionally signed sequence of decimal numbers, each with an
// optional fraction and a unit (ns, us, µs, μs, ms, s, m, h), such as
// "1h30m" or "-1.5s"; "0" alone needs no unit. On failure returns an error
// that says the duration is invalid, lacks a unit or has an unknown unit and
// quotes the text. A value outside the signed 64-bit nanosecond range is
// invalid, never wrapped.
Result<Duration> ParseDuration(std::string_view text);

// Writes d in the form ParseDuration reads back: "1h30m0s", "1.5s",
// "300ms", "2µs", "0s".
std::string FormatDuration(Duration d);

}  // namespace cliframe
