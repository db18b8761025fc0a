// Do not depend on directly: the candidates of completion mode.
#pragma once

#include <string>
#include <vector>

#include "cliframe/flags/command.hpp"

namespace cliframe::flags::internal {

// The candidates that complete the last word of args (an empty list
// completes ""), sorted, one per line: when the word is the value of an
// option that has choices, its choices; when the word starts with "-", the
// names of the options in force ("-h" and "--help" forms); otherwise the
// sub-commands of the command that the earlier words select. Only those
// that start with the word are listed.
//
// The word is the value of an option with choices when the word before it
// is that option without an attached value ("--log-format", "-f"), or when
// the value is attached ("--log-format=j", "-f=j", "-fj"); attached choices
// are written whole, with the option before them ("--log-format=json"), so
// that each one completes the word as typed. With verbose and more than one
// candidate, a candidate with a description is padded to the longest one
// and followed by two spaces, "# " and the description.
//
// The earlier words are read as scanning reads them, without applying
// anything: a plain word selects a sub-command while no other plain word
// came before it; an option that takes a value and has none attached
// consumes the word after it (so that word selects nothing); after "--"
// nothing is completed.
std::string CompletionText(Command& root, const std::vector<std::string>& args, bool verbose);

}  // namespace cliframe::flags::internal
