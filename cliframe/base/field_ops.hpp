// FieldOps: the operations that readers of declarations perform on one
// declared member, written once per member type.
//
// A declared member reaches the parser and the environment loader as the
// address of an object of a type they do not know. Its Member carries a
// pointer to the FieldOps of that type, made at compile time where the
// member is declared, and every write into the member goes through it, so
// no reader converts the address back to a type of its own guessing.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/error.hpp"

namespace cliframe {

// What the Init of a declared record receives. The layer that runs those
// Inits defines it (cli: a view of its App), so that base names nothing of
// what sits above it.
class InitContext;

// The operations on a member of one type. An operation that the type does
// not offer is null. The void* given to each is the member's address, as
// Member::address gives it.
struct FieldOps {
  // Stores value in a signed integer member, or a duration member as a
  // count of nanoseconds; false, leaving the member alone, when value is
  // outside the member's range.
  bool (*setInt)(void* member, int64_t value) = nullptr;
  // Stores value in a floating-point member; false, leaving the member
  // alone, when a finite value is beyond the member's largest finite one.
  bool (*setFloat)(void* member, double value) = nullptr;
  // Stores value in a boolean member.
  void (*setBool)(void* member, bool value) = nullptr;
  // Stores text in a string member.
  void (*setText)(void* member, std::string_view text) = nullptr;
  // The value of a boolean, integer, duration or string member as text,
  // empty for its type's zero value: "true", the decimal integer, the
  // duration as FormatDuration writes it, the string.
  std::string (*show)(const void* member) = nullptr;
  // Sets the member to its type's zero value.
  void (*reset)(void* member) = nullptr;
  // For a record with an Init of its own or inherited that takes what an
  // InitContext converts to (LogOptions' `Error Init(cli::App&)`, for one),
  // calls it on the record at member; null for any other type. The run
  // cycle runs it for embedded records (cli/app.hpp).
  Error (*init)(void* member, InitContext& context) = nullptr;
};

namespace internal {

template <class T>
concept HasInit = requires(T& record, InitContext& context) {
  { record.Init(context) } -> std::same_as<Error>;
};

template <class T>
constexpr FieldOps makeFieldOps() {
  FieldOps ops;
  if constexpr (std::is_same_v<T, bool>) {
    ops.setBool = [](void* m, bool v) { *static_cast<bool*>(m) = v; };
    ops.show = [](const void* m) { return *static_cast<const bool*>(m) ? std::string("true") : std::string(); };
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    ops.setInt = [](void* m, int64_t v) {
      if (v < int64_t(std::numeric_limits<T>::min()) || v > int64_t(std::numeric_limits<T>::max())) return false;
      *static_cast<T*>(m) = T(v);
      return true;
    };
    ops.show = [](const void* m) {
      T v = *static_cast<const T*>(m);
      return v == 0 ? std::string() : std::to_string(int64_t(v));
    };
  } else if constexpr (std::is_floating_point_v<T>) {
    ops.setFloat = [](void* m, double v) {
      if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<T>::max())) return false;
      *static_cast<T*>(m) = T(v);
      return true;
    };
  } else if constexpr (std::is_same_v<T, std::string>) {
    ops.setText = [](void* m, std::string_view v) { static_cast<std::string*>(m)->assign(v); };
    ops.show = [](const void* m) { return *static_cast<const std::string*>(m); };
  } else if constexpr (std::is_same_v<T, Duration>) {
    ops.setInt = [](void* m, int64_t v) {
      *static_cast<Duration*>(m) = Duration(v);
      return true;
    };
    ops.show = [](const void* m) {
      Duration v = *static_cast<const Duration*>(m);
      return v == Duration(0) ? std::string() : FormatDuration(v);
    };
  }
  if constexpr (std::is_default_constructible_v<T> && std::is_move_assignable_v<T> &&
                (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Duration>)) {
    ops.reset = [](void* m) { *static_cast<T*>(m) = T{}; };
  }
  if constexpr (std::is_class_v<T> && HasInit<T>) {
    ops.init = [](void* m, InitContext& context) { return static_cast<T*>(m)->Init(context); };
  }
  return ops;
}

template <class T>
inline constexpr FieldOps kFieldOps = makeFieldOps<T>();

}  // namespace internal

// The operations on a member of type T.
template <class T>
constexpr const FieldOps* FieldOpsOf() {
  return &internal::kFieldOps<T>;
}

}  // namespace cliframe
