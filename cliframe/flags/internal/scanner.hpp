// Do not depend on directly: reading the command line word by word.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/flags/command.hpp"

namespace cliframe::flags::internal {

enum class WordForm { Plain, Short, Long };

// How a word reads: Long for "--x...", Short for "-x..." (x not "-"),
// Plain for everything else ("-", "--", "---x", "x").
WordForm FormOf(std::string_view word);

// The option in force for a long or short name: the one of the deepest
// command of chain that has it; null when none has.
Option* FindLongInForce(const std::vector<Command*>& chain, std::string_view name);
Option* FindShortInForce(const std::vector<Command*>& chain, std::string_view name);

// Scans args: applies the options given, selects sub-commands (appending
// them to *chain, which starts with the root) and collects the plain words
// into *plainWords. Returns the first option error, or the Help error
// carrying helpText() when the help option is met; no error otherwise.
Error Scan(const std::vector<std::string>& args, std::vector<Command*>* chain, std::vector<std::string>* plainWords,
           const std::function<std::string()>& helpText);

}  // namespace cliframe::flags::internal
