// The help text for a chain of selected commands.
#pragma once

#include <string>
#include <vector>

#include "cliframe/flags/command.hpp"

namespace cliframe::flags {

// The help text for chain (the root, then each command word taken) at
// width columns (80 when width is 0 or less): the usage line, the current
// command's long description, the option sections of every command of the
// chain and the current command's sub-commands. Ends with a newline. Reads
// the options' default texts as the last parse computed them.
std::string HelpText(const std::vector<const Command*>& chain, int width);

}  // namespace cliframe::flags
