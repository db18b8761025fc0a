#include "cliframe/envconfig/internal/naming.hpp"

#include <gtest/gtest.h>

namespace cliframe::envconfig::internal {
namespace {

TEST(SnakeCase, SplitsAtCapitalsAndKeepsInitialismsWhole) {
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"Level", "level"},
      {"ForceFormat", "force_format"},
      {"ProfilerHTTP", "profiler_http"},
      {"UserID", "user_id"},
      {"APIKey", "api_key"},
      {"ABTest", "a_b_test"},            // capitals that form no initialism stand alone
      {"OAuthToken", "oauth_token"},     // the one mixed-case entry
      {"HTTPServer", "https_erver"},     // the longest entry wins, taking the S of Server
      {"HTTPSProxy", "https_proxy"},
      {"XMLHTTPRequest", "xml_http_request"},
      {"JSONAPIv2", "json_api_v2"},
      {"CPUUsage", "cpu_usage"},
      {"UIDNumber", "uid_number"},       // UID beats UI
      {"IDs", "id_s"},
      {"Utf8Name", "utf8_name"},         // entries compare case-sensitively
      {"lowerCase", "lower_case"},
      {"ID", "id"},
      {"X", "x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SnakeCase(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace cliframe::envconfig::internal
