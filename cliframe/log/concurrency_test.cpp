// Eight threads log through DefaultLogger at debug level at once: every
// line must arrive whole and parse, and each must name its own call site.
// Also built with ThreadSanitizer, which must report nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "cliframe/log/default.hpp"
#include "cliframe/log/testing/call_sites.hpp"
#include "cliframe/log/testing/capture.hpp"

namespace cliframe::log {
namespace {

constexpr int kThreads = 8;
constexpr int kRecords = 10'000;

// What a line says about itself.
struct Parsed {
  std::string level, site, source;
  int thread = -1, record = -1;
  bool hasError = false;
};

class ConcurrencyTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { saved_ = internal::SwapDefaults({}); }
  void TearDown() override { internal::SwapDefaults(std::move(saved_)); }

  // Logs kRecords records from each of kThreads threads, rotating through
  // the call sites and the shortcut functions of namespace log; returns the lines.
  std::vector<std::string> run() {
    SetDefaultFactory(LoggerFactory{.Level = "debug", .Format = GetParam(), .Io = capture_.io()});
    SetDefaultLogger(New());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const auto& sites = testing::CallSites();
        for (int i = 0; i < kRecords; ++i) {
          switch ((t + i) % 6) {
            case 4: testing::PackageInfof(t, i); break;
            case 5: testing::PackageErrorf(NewError("failed"), t, i); break;
            default: sites[(t + i) % 6].log(*DefaultLogger(), t, i);
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(capture_.reports().empty());
    return capture_.lines();
  }

  // The source each kind of message must carry.
  static std::string expectedSource(const std::string& site) {
    static const std::map<std::string, std::string> sources = [] {
      std::map<std::string, std::string> m;
      const auto& sites = testing::CallSites();
      m["debug"] = sites[0].source;
      m["info"] = sites[1].source;
      m["warning"] = sites[2].source;
      m["error"] = sites[3].source;
      // The shortcut functions' own lines, learnt from a quiet call.
      m["package-info"] = testing::PackageInfof(-1, -1);
      m["package-error"] = testing::PackageErrorf(Error(), -1, -1);
      return m;
    }();
    return sources.at(site);
  }

  static void check(const std::vector<std::string>& lines, Parsed (*parse)(const std::string&)) {
    ASSERT_EQ(lines.size(), size_t(kThreads * kRecords));
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
      ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
      Parsed p = parse(line);
      ASSERT_GE(p.thread, 0) << line;
      EXPECT_TRUE(seen.emplace(p.thread, p.record).second) << line;
      int slot = (p.thread + p.record) % 6;
      const char* site[] = {"debug", "info", "warning", "error", "package-info", "package-error"};
      ASSERT_EQ(p.site, site[slot]) << line;
      const char* level[] = {"debug", "info", "warning", "error", "info", "error"};
      EXPECT_EQ(p.level, level[slot]) << line;
      EXPECT_EQ(p.hasError, slot == 3 || slot == 5) << line;
      EXPECT_EQ(p.source, expectedSource(p.site)) << line;
    }
  }

  // "debug 3 17" or "package 3 17": the site word and the numbers.
  static void parseMessage(const std::string& message, const std::string& level, Parsed* p) {
    int t, i;
    char word[16];
    if (std::sscanf(message.c_str(), "%15s %d %d", word, &t, &i) != 3) return;
    p->site = std::string(word) == "package" ? "package-" + level : word;
    p->thread = t;
    p->record = i;
  }

  static Parsed parseJson(const std::string& line) {
    Parsed p;
    nlohmann::json record = nlohmann::json::parse(line);  // throws, failing the test, on a broken line
    p.level = record.at("level");
    p.source = record.at("source");
    p.hasError = record.contains("error");
    if (p.hasError) {
      EXPECT_EQ(record["error"], "failed");
    }
    parseMessage(record.at("msg"), p.level, &p);
    return p;
  }

  static Parsed parseText(const std::string& line) {
    static const std::regex kLine(
        R"re(time="2019-03-01T09:20:30Z" level=(\w+) msg="([^"]*)"( error=failed)? source="([^"]+)"\n)re");
    Parsed p;
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      ADD_FAILURE() << "not a whole line: " << line;
      return p;
    }
    p.level = m[1];
    p.hasError = m[3].matched;
    p.source = m[4];
    parseMessage(m[2], p.level, &p);
    return p;
  }

  testing::Capture capture_;
  internal::Defaults saved_;
};

TEST_P(ConcurrencyTest, EveryLineWholeWithItsOwnSource) {
  std::vector<std::string> lines = run();
  check(lines, std::string(GetParam()) == "json" ? parseJson : parseText);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrencyTest, ::testing::Values("json", "text"));

// The JSON lines once more through jq, when the machine has it.
TEST(ConcurrencyJqTest, JsonLinesParseWithJq) {
  if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  auto saved = internal::SwapDefaults({});
  testing::Capture capture;
  SetDefaultFactory(LoggerFactory{.Level = "debug", .Format = "json", .Io = capture.io()});
  SetDefaultLogger(New());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) testing::CallSites()[i % 4].log(*DefaultLogger(), t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  internal::SwapDefaults(std::move(saved));

  std::string path = ::testing::TempDir() + "concurrency_lines.json";
  {
    std::ofstream file(path, std::ios::binary);
    for (const std::string& line : capture.lines()) file << line;
  }
  // Counts the records that have a text "source" ending in a line number.
  std::string command = "jq -s '[.[] | select(.source | test(\"^testing/call_sites.cpp:[0-9]+$\"))] | length' " + path;
  FILE* jq = popen(command.c_str(), "r");
  ASSERT_NE(jq, nullptr);
  char output[64] = {};
  std::size_t n = std::fread(output, 1, sizeof output - 1, jq);
  EXPECT_EQ(pclose(jq), 0);
  EXPECT_EQ(std::string(output, n), std::to_string(kThreads * 1000) + "\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace cliframe::log
