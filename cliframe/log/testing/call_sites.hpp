// Logging calls made from a directory outside the logging code, each with
// the "source" the source-location hook must give it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/log/logger.hpp"

namespace cliframe::log::testing {

struct CallSite {
  std::string source;  // "testing/call_sites.cpp:<line of the call>"
  // Logs a message naming thread and record, at debug, info, warning or
  // error (with an error) depending on the site.
  std::function<void(const Logger& logger, int thread, int record)> log;
};

// Four call sites, one per writing operation of Logger.
const std::vector<CallSite>& CallSites();

// Calls log::Infof, or Errorf with err, with the message
// "package <thread> <record>"; returns the source of that call.
std::string PackageInfof(int thread, int record);
std::string PackageErrorf(const Error& err, int thread, int record);

}  // namespace cliframe::log::testing
