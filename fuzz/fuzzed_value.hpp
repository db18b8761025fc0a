// Log field names and values drawn from fuzz input: every shape a field
// can hold, nested a few levels, with texts that may be invalid UTF-8 and
// doubles that may be NaN or infinite.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::fuzz {

// A field name: one the line formats treat specially, or any text.
inline std::string FuzzedName(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 8> kSpecial = {"time",  "msg",         "level",      "fields.time",
                                                               "error", "fields.level", "fields.msg", "prefix"};
  if (in.ConsumeBool()) return std::string(kSpecial[in.ConsumeIntegralInRange<size_t>(0, kSpecial.size() - 1)]);
  return in.ConsumeRandomLengthString(16);
}

// A value of any kind; arrays and objects hold up to four members and
// nest until depth runs out.
inline structlog::Value FuzzedValue(FuzzedDataProvider& in, int depth = 3) {
  using Kind = structlog::Value::Kind;
  auto kind = Kind(in.ConsumeIntegralInRange<int>(0, depth > 0 ? int(Kind::Object) : int(Kind::Error)));
  switch (kind) {
    case Kind::Null:
      return {};
    case Kind::Bool:
      return in.ConsumeBool();
    case Kind::Int:
      return in.ConsumeIntegral<int64_t>();
    case Kind::Uint:
      return in.ConsumeIntegral<uint64_t>();
    case Kind::Double: {
      static constexpr std::array<double, 6> kEdges = {
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), -0.0, std::numeric_limits<double>::denorm_min(), 1e21};
      if (in.ConsumeBool()) return kEdges[in.ConsumeIntegralInRange<size_t>(0, kEdges.size() - 1)];
      return in.ConsumeFloatingPoint<double>();
    }
    case Kind::Text:
      return in.ConsumeRandomLengthString(24);
    case Kind::Error:
      return NewError(in.ConsumeRandomLengthString(24));
    case Kind::Array: {
      structlog::Array array;
      for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 4); n > 0 && in.remaining_bytes() > 0; --n) {
        array.push_back(FuzzedValue(in, depth - 1));
      }
      return array;
    }
    case Kind::Object: {
      structlog::Object object;
      for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 4); n > 0 && in.remaining_bytes() > 0; --n) {
        std::string name = FuzzedName(in);
        object.insert_or_assign(std::move(name), FuzzedValue(in, depth - 1));
      }
      return object;
    }
  }
  return {};
}

}  // namespace cliframe::fuzz
