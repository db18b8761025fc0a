// Process: fills a declared record from environment variables named after a
// prefix and its fields.
//
//   struct Settings {
//     std::string Level;
//     bool ForceFormat = false;
//     static auto declaration() {
//       return Declare<Settings>(Field("Level", &Settings::Level),
//                                Field("ForceFormat", &Settings::ForceFormat, R"(required:"true")"));
//     }
//   };
//   Settings s;
//   Error err = envconfig::Process("log", &s);  // reads LOG_LEVEL and LOG_FORCE_FORMAT
//
// Each public field, in declaration order, reads the variable PREFIX_NAME,
// where NAME is the field's `envconfig` attribute or else the snake-case
// form of its name, upper-cased. A field with an `envconfig` attribute falls
// back to the variable of that name alone when PREFIX_NAME is unset or
// empty. Embedded bases and record fields are filled the same way with
// PREFIX_NAME as their prefix. Booleans, signed integers (base from the
// prefix: 0x hexadecimal, 0 octal), floats, strings and durations (plain
// nanoseconds) are set; other kinds are left alone, as is every field whose
// variable is unset or empty.
#pragma once

#include <string_view>
#include <type_traits>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/environment.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/envconfig/parse_error.hpp"

namespace cliframe::envconfig {

// The error for a specification that is no declared record: a null
// pointer, a non-record type, a record without a declaration. Its message
// is "invalid specification must be a struct"; compare with ==. The same
// object on every call, never destroyed.
const Error& ErrInvalidSpecification();

// The attribute names the loader reads on the members of a record.
inline constexpr std::string_view kLoaderAttributeNames[] = {"envconfig", "required"};

// Fills the record that record refers to from env. Returns the first failure and
// stops there, keeping the fields set before it: ErrInvalidSpecification()
// for a null object or declaration, a ParseError for a text that does not
// convert or an integer out of its field's range, and "required key KEY
// missing value" for a field marked `required:"true"` whose variable (and
// fallback) is unset or empty. Takes no lock; the caller keeps other
// threads off the record during the call.
Error Process(std::string_view prefix, RecordRef record, const EnvLookup& env = ProcessEnvironment());

// Fills *record through the declaration of T. Gives ErrInvalidSpecification()
// when record is null or T is not a mutable record with a declaration.
template <class T>
Error Process(std::string_view prefix, T* record, const EnvLookup& env = ProcessEnvironment()) {
  if constexpr (IsRecord<T> && !std::is_const_v<T> && requires { T::declaration(); }) {
    if (record == nullptr) return ErrInvalidSpecification();
    return Process(prefix, RefOf(record), env);
  } else {
    return ErrInvalidSpecification();
  }
}

}  // namespace cliframe::envconfig
