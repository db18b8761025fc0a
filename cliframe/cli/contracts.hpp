// The operations a command may offer. The run cycle asks a registered
// command, at run time, which of them it has.
#pragma once

#include <string>
#include <vector>

#include "cliframe/base/error.hpp"

namespace cliframe::cli {

class App;

// Runs a command with the plain words left on its command line. Every
// registered command has it (PlainCommand provides a do-nothing one).
class Executor {
 public:
  virtual ~Executor() = default;
  // Returns the command's failure, or no error.
  virtual Error Execute(const std::vector<std::string>& args) = 0;
};

// Prepares a command before it runs; a failure keeps the command from running.
// A command that is an Initializer gets its Init and nothing else; any other
// gets the Init of each record it embeds that has an `Error Init(App&)`
// (LogOptions, for one), in declaration order (App::Run).
class Initializer {
 public:
  virtual ~Initializer() = default;
  // Returns the failure that stops the run, or no error.
  virtual Error Init(App& app) = 0;
};

}  // namespace cliframe::cli
