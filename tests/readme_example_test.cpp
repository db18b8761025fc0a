// The README's example program: the README shows exactly its source, and it
// runs as the README says.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "tests/child_process.hpp"

namespace cliframe::testing {
namespace {

const std::string kExample = EXAMPLE_PATH;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReadmeExample, TheReadmeShowsItsSourceAsItIs) {
  std::string readme = readFile(README_PATH);
  const std::string marker = "<!-- the source of tests/readme_example.cpp -->\n```cpp\n";
  size_t start = readme.find(marker);
  ASSERT_NE(start, std::string::npos) << "the README lost the example's marker";
  start += marker.size();
  size_t end = readme.find("```\n", start);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(start, end - start), readFile(EXAMPLE_SOURCE));
}

TEST(ReadmeExample, PingsAsOftenAsAskedAndStopsOnTheFirstSignal) {
  ProcessResult counted = RunProcess(kExample, {kExample, "ping", "--count", "2", "--interval", "10ms"},
                                     {{"LOG_FORMAT", "json"}, {"PING_TARGET", "example.org"}});
  EXPECT_EQ(counted.exitStatus, 0);
  EXPECT_NE(counted.err.find(R"("level":"info","msg":"ping 1","target":"example.org",)"), std::string::npos)
      << counted.err;
  EXPECT_NE(counted.err.find(R"("msg":"ping 2")"), std::string::npos) << counted.err;
  EXPECT_EQ(counted.err.find(R"("msg":"ping 3")"), std::string::npos) << counted.err;

  ChildProcess child(kExample, {kExample, "ping", "--interval", "1h", "--log-level=debug"}, {{"LOG_FORMAT", "json"}});
  ASSERT_TRUE(child.WaitForError(R"("msg":"ping 1")", 10000));
  child.Signal(SIGINT);
  ASSERT_TRUE(child.WaitForClose(5000)) << "the pause did not end with the context";
  ProcessResult r = child.Wait();
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.err.find(R"("msg":"signal SIGINT received, stopping...")"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(R"("msg":"stopped by a signal")"), std::string::npos) << r.err;

  ProcessResult refused = RunProcess(kExample, {kExample, "ping", "extra"});
  EXPECT_EQ(refused.err, "ping takes no arguments\n");
  EXPECT_EQ(refused.exitStatus, 1);
}

}  // namespace
}  // namespace cliframe::testing
