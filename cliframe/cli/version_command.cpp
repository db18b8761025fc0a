/*
 * Formats name, version and build into one text, passed to out in a single call.
 */
#include "cliframe/cli/version_command.hpp"

#include <fmt/printf.h>

namespace cliframe::cli {

Error VersionCommand::Execute(const std::vector<std::string>&) {
  out(fmt::sprintf("%s version %s build %s\n", Name, Version, Build));
  return {};
}

}  // namespace cliframe::cli
