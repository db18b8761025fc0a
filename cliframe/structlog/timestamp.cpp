#include "cliframe/structlog/timestamp.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace cliframe::structlog {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// The last second one thread formatted: trivially destructible, so that a
// thread that logs during exit never finds it destroyed.
struct SecondCache {
  std::uint64_t owner = 0;
  std::int64_t second = std::numeric_limits<std::int64_t>::min();
  char clock[32];  // "2019-03-01T10:20:30"
  std::size_t clockSize = 0;
  char zone[8];  // "Z" or "+01:00"
  std::size_t zoneSize = 0;
};

// What Write copies: the clock text whole, "." and nine digits, the zone
// text whole.
static_assert(sizeof(SecondCache::clock) + 10 + sizeof(SecondCache::zone) <= Timestamp::kMaxSize);

thread_local SecondCache cache;

std::atomic<std::uint64_t> nextId{1};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The proleptic Gregorian date of a count of days since 1970-01-01.
void civilFromDays(std::int64_t days, std::int64_t* year, int* month, int* day) {
  days += 719468;
  std::int64_t era = floorDiv(days, 146097);
  std::int64_t dayOfEra = days - era * 146097;
  std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  *month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
}

char* putTwo(char* p, int v) {
  p[0] = char('0' + v / 10);
  p[1] = char('0' + v % 10);
  return p + 2;
}

// Once a second per thread: kept out of line, so that Write stays small.
[[gnu::noinline]] void fillSecond(SecondCache* c, std::int64_t second, int offset) {
  std::int64_t local = second + offset;
  std::int64_t days = floorDiv(local, kSecondsPerDay);
  int secondOfDay = int(local - days * kSecondsPerDay);
  std::int64_t year;
  int month, day;
  civilFromDays(days, &year, &month, &day);

  char* p = c->clock;
  if (year >= 0 && year <= 9999) {
    int y = int(year);
    p = putTwo(putTwo(p, y / 100), y % 100);
  } else {
    p = std::to_chars(p, c->clock + 20, year).ptr;
  }
  *p++ = '-';
  p = putTwo(p, month);
  *p++ = '-';
  p = putTwo(p, day);
  *p++ = 'T';
  p = putTwo(p, secondOfDay / 3600);
  *p++ = ':';
  p = putTwo(p, secondOfDay / 60 % 60);
  *p++ = ':';
  p = putTwo(p, secondOfDay % 60);
  c->clockSize = std::size_t(p - c->clock);

  if (offset == 0) {
    c->zone[0] = 'Z';
    c->zoneSize = 1;
  } else {
    int minutes = std::abs(offset) / 60;
    char* z = c->zone;
    *z++ = offset < 0 ? '-' : '+';
    z = putTwo(z, minutes / 60 % 100);
    *z++ = ':';
    z = putTwo(z, minutes % 60);
    c->zoneSize = std::size_t(z - c->zone);
  }
}

}  // namespace

Timestamp::Timestamp(ZoneOffset offset) : offset_(std::move(offset)), id_(nextId.fetch_add(1)) {}

char* Timestamp::Write(TimePoint t, char* out) const {
  std::int64_t nanos = t.time_since_epoch().count();
  std::int64_t second = floorDiv(nanos, kNanosPerSecond);
  // The remainder, not nanos - second * 1e9, which overflows for the
  // earliest instants.
  std::int64_t fraction = nanos % kNanosPerSecond;
  if (fraction < 0) fraction += kNanosPerSecond;
  if (cache.owner != id_ || cache.second != second) [[unlikely]] {
    fillSecond(&cache, second, offset_(second));
    cache.owner = id_;
    cache.second = second;
  }
  // The texts are copied whole, which is one fixed-size move each, and the
  // end put where they stop; the room out has allows for it.
  std::memcpy(out, cache.clock, sizeof cache.clock);
  char* p = out + cache.clockSize;
  if (fraction != 0) {
    // Nine digits, then the trailing zeros dropped.
    auto f = std::uint32_t(fraction);
    p[0] = '.';
    p[1] = char('0' + f / 100'000'000);
    putTwo(p + 2, int(f / 1'000'000 % 100));
    putTwo(p + 4, int(f / 10'000 % 100));
    putTwo(p + 6, int(f / 100 % 100));
    putTwo(p + 8, int(f % 100));
    p += 10;
    while (p[-1] == '0') --p;
  }
  std::memcpy(p, cache.zone, sizeof cache.zone);
  return p + cache.zoneSize;
}

void Timestamp::Append(TimePoint t, std::string* out) const {
  char text[kMaxSize];
  out->append(text, std::size_t(Write(t, text) - text));
}

}  // namespace cliframe::structlog
