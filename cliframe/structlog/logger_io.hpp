// LoggerIo: what a logger takes from the process it runs in (as ParserIo
// is what the command-line parser takes). Where its lines and its failure
// reports go, whether standard error is a terminal, the clock and the
// local time zone. The defaults are the process's own; tests put their
// own in.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"
#include "cliframe/base/terminal.hpp"

namespace cliframe::structlog {

// A wall-clock instant with nanosecond resolution.
using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// Delivers one whole line; returns the failure when it cannot.
using Output = std::function<Error(std::string_view line)>;

// The current time.
using Clock = std::function<TimePoint()>;

// The offset east of UTC, in seconds, that the zone has at the instant
// unixSeconds (seconds since 1970-01-01T00:00:00Z).
using ZoneOffset = std::function<int(std::int64_t unixSeconds)>;

// An Output that writes each line to fd with one write(2) (more only when
// the kernel takes part of it). Fails with "write fd N: <reason>".
Output FdOutput(int fd);

// The offset of the process's local zone (localtime_r) at unixSeconds.
int LocalOffset(std::int64_t unixSeconds);

// The system clock.
TimePoint SystemNow();

// Whether the user asked programs not to colour their output: NO_COLOR set
// and not empty (no-color.org).
bool NoColorRequested();

struct LoggerIo {
  // Where the lines go.
  Output output = FdOutput(STDERR_FILENO);
  // Where the failure reports go, bypassing the line format.
  Writer reports = StandardError();
  // Asked once per text formatter, at its first record.
  std::function<bool()> isTerminal = [] { return IsTerminal(STDERR_FILENO); };
  // Asked once per text formatter, at its first record: whether the
  // terminal layout is written without colours.
  std::function<bool()> colorsOff = NoColorRequested;
  Clock clock = SystemNow;
  ZoneOffset offset = LocalOffset;
};

}  // namespace cliframe::structlog
