// Test support: a ParserIo that records every write, reads a live
// environment map and turns io.exit into an exception.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cliframe/flags/parser.hpp"

namespace cliframe::flags::testing {

// Thrown by the exit of CapturedIo::Io() with the status it was given.
struct ExitCalled {
  int status;
};

struct CapturedIo {
  std::vector<std::string> out;  // one entry per write to standard output
  std::vector<std::string> err;  // one entry per write to standard error
  std::map<std::string, std::string, std::less<>> env;
  int width = 0;

  ParserIo Io() {
    ParserIo io;
    io.out = [this](std::string_view text) { out.emplace_back(text); };
    io.err = [this](std::string_view text) { err.emplace_back(text); };
    io.environment = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    io.terminalWidth = [this] { return width; };
    io.exit = [](int status) { throw ExitCalled{status}; };
    return io;
  }

  // Everything written to one stream, in order.
  static std::string Joined(const std::vector<std::string>& writes) {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }

  void Clear() {
    out.clear();
    err.clear();
  }
};

}  // namespace cliframe::flags::testing
