/*
 * Supplies the default Execute, so that a command without its own still succeeds.
 */
#include "cliframe/cli/plain_command.hpp"

namespace cliframe::cli {

Error PlainCommand::Execute(const std::vector<std::string>&) { return {}; }

}  // namespace cliframe::cli
