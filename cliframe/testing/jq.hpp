// Asks jq about a JSON document: the real reader, so that a test sees the
// document as a viewer would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace cliframe::prof::testing {

// Whether jq reads document and filter's last output is true. Fails also
// when the document is no JSON or jq cannot run, saying which: jq's exit
// status and what it wrote to standard error.
inline ::testing::AssertionResult JqHolds(const std::string& document, const std::string& filter) {
  static int files = 0;
  std::string base = (std::filesystem::temp_directory_path() /
                      ("cliframe_jq_" + std::to_string(getpid()) + "_" + std::to_string(files++)))
                         .string();
  std::ofstream(base + ".json", std::ios::binary) << document;
  std::ofstream(base + ".jq", std::ios::binary) << filter;
  std::string command = "jq -e -f '" + base + ".jq' '" + base + ".json' >/dev/null 2>'" + base + ".err'";
  int status = std::system(command.c_str());
  std::ifstream errors(base + ".err", std::ios::binary);
  std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  for (const char* suffix : {".json", ".jq", ".err"}) std::remove((base + suffix).c_str());
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "jq: status " << status << (said.empty() ? "" : ": ") << said;
}

}  // namespace cliframe::prof::testing
