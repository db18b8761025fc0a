/*
 * Makes logging calls and pairs each with the file and line it should be reported under, computed
 * from __LINE__ beside the call, so edits elsewhere in the file cannot make the expectation stale.
 */
#include "cliframe/log/testing/call_sites.hpp"

#include "cliframe/log/default.hpp"

namespace cliframe::log::testing {

namespace {

// Built during static initialisation, so CallSites and the Package functions must not run from
// another file's initialiser.
const std::string kFile = "testing/call_sites.cpp:";

}  // namespace

const std::vector<CallSite>& CallSites() {
  // Each site's expected line is the line its call stands on.
  static const auto* sites = new std::vector<CallSite>{
      {kFile + std::to_string(__LINE__), [](const Logger& l, int t, int i) { l.Debugf("debug %d %d", t, i); }},
      {kFile + std::to_string(__LINE__), [](const Logger& l, int t, int i) { l.Infof("info %d %d", t, i); }},
      {kFile + std::to_string(__LINE__), [](const Logger& l, int t, int i) { l.Warningf("warning %d %d", t, i); }},
      {kFile + std::to_string(__LINE__ + 1),
       [](const Logger& l, int t, int i) { l.Errorf(NewError("failed"), "error %d %d", t, i); }},
  };
  // The vector is never destroyed, so the reference stays valid even during process exit.
  return *sites;
}

// The - 1 points from the return back to the logging call, so the two must stay on adjacent lines.
std::string PackageInfof(int thread, int record) {
  Infof("package %d %d", thread, record);
  return kFile + std::to_string(__LINE__ - 1);
}

std::string PackageErrorf(const Error& err, int thread, int record) {
  Errorf(err, "package %d %d", thread, record);
  return kFile + std::to_string(__LINE__ - 1);
}

}  // namespace cliframe::log::testing
