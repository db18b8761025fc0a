// Do not depend on directly: the page the profiling index endpoint
// renders, one row per named profile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cliframe::pprof::internal {

// The index page: fixed text with holes for each profile's count and
// name, built at compile time, so that nothing is parsed when the program
// starts.
class IndexTemplate {
 public:
  // One row of the page.
  struct Entry {
    std::string name;
    int64_t count;
  };
  // The template's name.
  static constexpr std::string_view Name() { return "index"; }
  // The page with one row per entry, in the order given; names and counts
  // escaped for their place (link address, attribute, text). Never fails.
  std::string Execute(const std::vector<Entry>& entries) const;
};

// The index page's template, named "index", built at compile time; only
// the index endpoint renders it.
extern const IndexTemplate& indexTmpl;

}  // namespace cliframe::pprof::internal
