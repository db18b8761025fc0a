// Do not depend on directly: what a header field may hold on the wire. A
// name is a token (letters, digits and !#$%&'*+-.^_`|~, at least one); a
// value holds no control byte but the tab, so that no value can end the
// field, add another or carry a byte a client cuts the line at.
#pragma once

#include <string>
#include <string_view>

namespace cliframe::http::internal {

// Whether name may stand as a field's name.
bool IsFieldName(std::string_view name);

// Whether value may stand as a field's value.
bool IsFieldValue(std::string_view value);

// text with every byte outside printable ASCII written as \xHH, for a
// message that names a refused field.
std::string Printable(std::string_view text);

}  // namespace cliframe::http::internal
