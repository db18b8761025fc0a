// Do not depend on directly: the errors for a missing or unknown command word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/flags/command.hpp"

namespace cliframe::flags::internal {

// The error for a selected command that needs a sub-command word. With a
// collected word: kind UnknownCommand, "Unknown command `word'" followed by
// the closest candidate ("did you mean") when its distance divided by its
// length is below 0.5, else by the candidates. Without: kind
// CommandRequired, "Please specify ...". selected must have sub-commands.
Error CommandWordError(const Command& selected, const std::vector<std::string>& plainWords);

}  // namespace cliframe::flags::internal
