// Test support: the process facts of an App in memory. What it writes is
// kept as whole texts, and the environment is a fixed map.
#pragma once

#include <map>
#include <string>

#include "cliframe/flags/parser.hpp"

namespace cliframe::cli::testing {

struct TextIo {
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error

  flags::ParserIo parserIo(std::map<std::string, std::string, std::less<>> env = {}) {
    flags::ParserIo io = flags::ParserIo::Standard();
    io.out = [this](std::string_view text) { out += text; };
    io.err = [this](std::string_view text) { err += text; };
    io.environment = FixedEnvironment(std::move(env));
    io.terminalWidth = [] { return 0; };
    return io;
  }
};

}  // namespace cliframe::cli::testing
