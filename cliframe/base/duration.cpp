#include "cliframe/base/duration.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace cliframe {
namespace {

constexpr uint64_t kMaxMagnitude = uint64_t{1} << 63;  // |INT64_MIN|

struct Unit {
  std::string_view name;
  uint64_t nanoseconds;
};

constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // U+00B5 micro sign
    {"\xCE\xBCs", 1'000},  // U+03BC Greek small mu
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
};

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text);
  out += '"';
  return out;
}

Error invalid(std::string_view text) { return NewError("invalid duration " + quoted(text)); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading digits of s into *value; false on overflow past kMaxMagnitude.
bool leadingInt(std::string_view& s, uint64_t* value) {
  uint64_t v = 0;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (v > kMaxMagnitude / 10) return false;
    v = v * 10 + uint64_t(s[i] - '0');
    if (v > kMaxMagnitude) return false;
  }
  *value = v;
  s.remove_prefix(i);
  return true;
}

// Reads the leading digits of s as a fraction: *value / *scale. Digits past
// what fits are dropped; they cannot change the nanosecond result.
void leadingFraction(std::string_view& s, uint64_t* value, double* scale) {
  uint64_t v = 0;
  double sc = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) continue;
    if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) {
      overflow = true;
      continue;
    }
    v = v * 10 + uint64_t(s[i] - '0');
    sc *= 10;
  }
  *value = v;
  *scale = sc;
  s.remove_prefix(i);
}

// The nanoseconds in the unit named name; 0 for a name no unit bears.
uint64_t unitNanoseconds(std::string_view name) {
  for (const Unit& u : kUnits) {
    if (u.name == name) return u.nanoseconds;
  }
  return 0;
}

// What can be wrong with one term of a duration.
enum class fault { none, invalid, missingUnit, unknownUnit };

// Reads one term ("1.5h") from the start of s and adds its nanoseconds to
// *total, or tells what is wrong with it. *unitName is the unit's text,
// for the unknown-unit message.
fault addTerm(std::string_view& s, uint64_t* total, std::string_view* unitName) {
  if (!(s[0] == '.' || isDigit(s[0]))) return fault::invalid;

  size_t before = s.size();
  uint64_t whole = 0;
  if (!leadingInt(s, &whole)) return fault::invalid;
  bool hasWhole = s.size() != before;

  uint64_t fraction = 0;
  double scale = 1;
  bool hasFraction = false;
  if (!s.empty() && s[0] == '.') {
    s.remove_prefix(1);
    size_t start = s.size();
    leadingFraction(s, &fraction, &scale);
    hasFraction = s.size() != start;
  }
  if (!hasWhole && !hasFraction) return fault::invalid;

  size_t unitEnd = 0;
  while (unitEnd < s.size() && s[unitEnd] != '.' && !isDigit(s[unitEnd])) ++unitEnd;
  if (unitEnd == 0) return fault::missingUnit;
  *unitName = s.substr(0, unitEnd);
  s.remove_prefix(unitEnd);
  uint64_t unit = unitNanoseconds(*unitName);
  if (unit == 0) return fault::unknownUnit;

  if (whole > kMaxMagnitude / unit) return fault::invalid;
  uint64_t value = whole * unit;
  if (fraction > 0) {
    value += uint64_t(double(fraction) * (double(unit) / scale));
    if (value > kMaxMagnitude) return fault::invalid;
  }
  if (value > kMaxMagnitude - *total) return fault::invalid;  // checked before the sum, which could wrap
  *total += value;
  return fault::none;
}

}  // namespace

Result<Duration> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid(text);

  uint64_t total = 0;
  while (!s.empty()) {
    std::string_view unitName;
    switch (addTerm(s, &total, &unitName)) {
      case fault::none: break;
      case fault::invalid: return invalid(text);
      case fault::missingUnit: return NewError("missing unit in duration " + quoted(text));
      case fault::unknownUnit: return NewError("unknown unit " + quoted(unitName) + " in duration " + quoted(text));
    }
  }

  if (!negative && total > uint64_t(std::numeric_limits<int64_t>::max())) return invalid(text);
  return Duration(negative ? int64_t(0 - total) : int64_t(total));
}

namespace {

// Writes v / 10^precision into the tail of buf ending at w, dropping trailing
// zeros of the fraction (and the point when nothing is left); returns the new
// start and v / 10^precision.
std::pair<size_t, uint64_t> formatFraction(char* buf, size_t w, uint64_t v, int precision) {
  bool print = false;
  for (int i = 0; i < precision; ++i) {
    int digit = int(v % 10);
    print = print || digit != 0;
    if (print) buf[--w] = char('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return {w, v};
}

size_t formatInt(char* buf, size_t w, uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = char('0' + v % 10);
    v /= 10;
  }
  return w;
}

}  // namespace

std::string FormatDuration(Duration d) {
  char buf[32];
  size_t w = sizeof buf;
  int64_t n = d.count();
  bool negative = n < 0;
  uint64_t u = negative ? 0 - uint64_t(n) : uint64_t(n);

  if (u < 1'000'000'000) {
    // Below one second: a smaller unit and a fraction.
    int precision = 0;
    buf[--w] = 's';
    if (u == 0) return "0s";
    if (u < 1'000) {
      precision = 0;
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      precision = 3;
      w -= 2;
      buf[w] = '\xC2';
      buf[w + 1] = '\xB5';
    } else {
      precision = 6;
      buf[--w] = 'm';
    }
    auto [start, rest] = formatFraction(buf, w, u, precision);
    w = formatInt(buf, start, rest);
  } else {
    buf[--w] = 's';
    auto [start, rest] = formatFraction(buf, w, u, 9);
    w = formatInt(buf, start, rest % 60);
    rest /= 60;
    if (rest > 0) {
      buf[--w] = 'm';
      w = formatInt(buf, w, rest % 60);
      rest /= 60;
      if (rest > 0) {
        buf[--w] = 'h';
        w = formatInt(buf, w, rest);
      }
    }
  }
  if (negative) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

}  // namespace cliframe
