// Timestamp: the RFC 3339 text that every line format writes for a
// record's time, in one zone: 2019-03-01T10:20:30.5+01:00, with the
// nanoseconds after "." when they are not zero (trailing zeros dropped),
// and "Z" for a zone offset of zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cliframe/structlog/logger_io.hpp"

namespace cliframe::structlog {

class Timestamp {
 public:
  // Texts in the zone that offset describes.
  explicit Timestamp(ZoneOffset offset = LocalOffset);

  // The most bytes the text of any instant takes.
  static constexpr std::size_t kMaxSize = 64;

  // Writes the text of t at out, which has room for kMaxSize bytes, and
  // returns the end of what it wrote. The zone is asked once per second of
  // time and the date and clock text of that second reused, per thread,
  // so that most calls cost a few digit writes. Thread-safe.
  char* Write(TimePoint t, char* out) const;

  // Appends the text of t, as Write does. Thread-safe.
  void Append(TimePoint t, std::string* out) const;

 private:
  ZoneOffset offset_;
  std::uint64_t id_;  // tells this object's cached second from another's
};

}  // namespace cliframe::structlog
