// Do not depend on directly: writing values into option fields.
#pragma once

#include <string>
#include <string_view>

#include "cliframe/base/error.hpp"
#include "cliframe/flags/option.hpp"

namespace cliframe::flags::internal {

// Checks value against the option's choices and converts it into the
// option's field, then marks the option as having a value. Fails with kind
// InvalidChoice or Marshal, leaving the field as it was.
Error ApplyValue(Option& option, std::string_view value);

// The conversion failure of option, for reason: kind Marshal, "invalid
// argument for flag `...' (expected <type>): <reason>".
Error MarshalError(const Option& option, std::string_view reason);

// Why text does not convert to the option's type, whose integers are of
// `bits` width, in the words of the conversion message ("parsing \"x\":
// invalid syntax"); empty when it converts. Stores nothing.
std::string ConversionFailure(const Option& option, std::string_view text, int bits);

// Sets a boolean option's field to true and marks it as having a value.
void SetTrue(Option& option);

// Sets the option's field to its type's zero value.
void ResetValue(Option& option);

// The default that help shows: the declared defaults joined by ", " (a
// value with a non-printable character written quoted); without declared
// defaults, for an option that takes a value, the field's current value
// when it is not zero; otherwise empty.
std::string DefaultText(const Option& option);

}  // namespace cliframe::flags::internal
