// Result<T>: a value of type T or the Error that kept it from being made.
//
//   Result<Duration> d = ParseDuration("1h30m");
//   if (!d.ok()) return d.error();
//   use(*d);
//
// It is what an operation returns when it has both a value and a way to
// fail, in place of an out-parameter or a pair. A Result must be looked at
// ([[nodiscard]]). Reading the value of a failed Result, or making one from
// an empty Error, is a programming error and raises std::logic_error.
#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "cliframe/base/error.hpp"

namespace cliframe {

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T> && !std::is_same_v<std::remove_cv_t<T>, Error>,
                "Result holds a value other than an Error");

 public:
  // A successful result holding value.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // A failed result; raises std::logic_error for an empty error, which
  // would be a failure without a cause.
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {
    if (!std::get<1>(state_)) throw std::logic_error("Result made from an empty Error");
  }

  // Whether the result holds a value.
  bool ok() const { return state_.index() == 0; }
  // The failure; empty when the result holds a value.
  Error error() const { return ok() ? Error() : std::get<1>(state_); }

  // The value; raises std::logic_error with the failure's text when there
  // is none.
  T& value() & { return check(), std::get<0>(state_); }
  const T& value() const& { return check(), std::get<0>(state_); }
  T&& value() && { return check(), std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  void check() const {
    if (!ok()) throw std::logic_error("value of a failed Result: " + std::get<1>(state_).message());
  }

  std::variant<T, Error> state_;
};

}  // namespace cliframe
