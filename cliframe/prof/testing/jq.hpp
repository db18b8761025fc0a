// Asks jq about a JSON document: the real reader, so that a test sees the
// document as a viewer would.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace cliframe::prof::testing {

// Whether jq reads document and filter's last output is true. False also
// when the document is no JSON (or jq is missing).
inline bool JqHolds(const std::string& document, const std::string& filter) {
  static int files = 0;
  std::string base = (std::filesystem::temp_directory_path() /
                      ("cliframe_jq_" + std::to_string(getpid()) + "_" + std::to_string(files++)))
                         .string();
  std::ofstream(base + ".json", std::ios::binary) << document;
  std::ofstream(base + ".jq", std::ios::binary) << filter;
  std::string command = "jq -e -f '" + base + ".jq' '" + base + ".json' >/dev/null 2>&1";
  bool holds = std::system(command.c_str()) == 0;
  std::remove((base + ".json").c_str());
  std::remove((base + ".jq").c_str());
  return holds;
}

}  // namespace cliframe::prof::testing
