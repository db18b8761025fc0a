// Value: what a log field holds. Fields: a record's named values.
//
// A value is null, a truth value, a signed or unsigned integer, a double, a
// text, a non-empty error (written as its message), or an array or object
// of values, the shapes that decoded JSON takes. A duration is held as its
// text ("1.5s", "1h30m0s"). Values are immutable;
// arrays and objects are shared between copies, so copying a field map is
// cheap.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/error.hpp"

namespace cliframe::structlog {

class Value;

// An ordered list of values.
using Array = std::vector<Value>;
// Values by name, in ascending byte order of the names.
using Object = std::map<std::string, Value, std::less<>>;
// A record's fields: field name to value, sorted by name.
using Fields = Object;

class Value {
 public:
  enum class Kind { Null, Bool, Int, Uint, Double, Text, Error, Array, Object };

  // Null.
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  template <std::signed_integral I>
  Value(I i) : data_(std::int64_t(i)) {}
  template <std::unsigned_integral U>
    requires(!std::same_as<U, bool>)
  Value(U u) : data_(std::uint64_t(u)) {}
  template <std::floating_point F>
  Value(F f) : data_(double(f)) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  // A null pointer is the null value, not a crash.
  Value(const char* text) {
    if (text != nullptr) data_ = std::string(text);
  }
  // An empty error is the null value, as a missing error is everywhere
  // else, so every format writes it as it writes null.
  Value(cliframe::Error error) {
    if (error) data_ = std::move(error);
  }
  // Any std::chrono duration (cliframe::Duration included), as the text
  // FormatDuration writes for it in whole nanoseconds.
  template <class Rep, class Period>
  Value(std::chrono::duration<Rep, Period> d)
      : data_(FormatDuration(std::chrono::duration_cast<cliframe::Duration>(d))) {}
  Value(structlog::Array array) : data_(std::make_shared<const structlog::Array>(std::move(array))) {}
  Value(structlog::Object object) : data_(std::make_shared<const structlog::Object>(std::move(object))) {}

  // Which of the shapes above this value has.
  Kind kind() const { return Kind(data_.index()); }

  // The held value; each may be called only for its own kind.
  bool boolean() const { return *std::get_if<bool>(&data_); }
  std::int64_t integer() const { return *std::get_if<std::int64_t>(&data_); }
  std::uint64_t unsignedInteger() const { return *std::get_if<std::uint64_t>(&data_); }
  double number() const { return *std::get_if<double>(&data_); }
  const std::string& text() const { return *std::get_if<std::string>(&data_); }
  const cliframe::Error& error() const { return *std::get_if<cliframe::Error>(&data_); }
  const structlog::Array& array() const { return **std::get_if<std::shared_ptr<const structlog::Array>>(&data_); }
  const structlog::Object& object() const { return **std::get_if<std::shared_ptr<const structlog::Object>>(&data_); }

 private:
  // The alternatives are in the order of Kind.
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, cliframe::Error,
               std::shared_ptr<const structlog::Array>, std::shared_ptr<const structlog::Object>>
      data_;
};

}  // namespace cliframe::structlog
