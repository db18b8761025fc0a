// VersionCommand: the built-in `version` command that every App has.
#pragma once

#include <string>
#include <vector>

#include "cliframe/base/output.hpp"
#include "cliframe/cli/plain_command.hpp"

namespace cliframe::cli {

struct VersionCommand : PlainCommand {
  std::string Name;
  std::string Version;
  std::string Build;
  Writer out = StandardOutput();  // where the version line goes

  // Writes "<name> version <version> build <build>" and a newline; the
  // arguments are ignored. Always succeeds.
  Error Execute(const std::vector<std::string>& args) override;

  static Declaration declaration() {
    return Declare<VersionCommand>(Embed<PlainCommand>(
        R"(name:"version" short-description:"print version" long-description:"print version and exit")"));
  }
};

}  // namespace cliframe::cli
