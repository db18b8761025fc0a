// End-to-end: `basic sleep` under SIGINT and SIGTERM, and the framework's
// own handling of them for a context command without a handler of its own
// (the program context_probe).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/child_process.hpp"
#include "tests/signal_state.hpp"

namespace cliframe::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBasic = BASIC_PATH;
const std::string kProbe = PROBE_PATH;
const std::map<std::string, std::string> kEnv = {{"PATH", "/usr/bin:/bin"}};

std::vector<std::string> basic(std::vector<std::string> args) {
  args.insert(args.begin(), kBasic);
  return args;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(BasicSleep, TheFirstSignalIsHandledAtOnceAndTheRunEndsWithThePause) {
  struct Case {
    int signal;
    std::vector<std::string> args;  // extra words are ignored
  } cases[] = {
      {SIGINT, {"sleep", "extra", "--duration", "4s", "words"}},
      {SIGTERM, {"sleep", "--duration=4s", "--", "--bogus"}},
  };
  // Both at once: each waits out a pause.
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (const Case& c : cases) children.push_back(std::make_unique<ChildProcess>(kBasic, basic(c.args), kEnv));
  std::vector<Clock::time_point> firstLine;
  for (size_t i = 0; i < children.size(); ++i) {
    ASSERT_TRUE(children[i]->WaitForOutput("Sleeping...\n", 10000));
    firstLine.push_back(Clock::now());
    ASSERT_TRUE(WaitUntilAsleep(children[i]->Pid()));
    children[i]->Signal(cases[i].signal);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    ChildProcess& child = *children[i];
    EXPECT_TRUE(child.WaitForError("Custom signal handling\n", 2500)) << "not handled during the pause";
    ASSERT_TRUE(child.WaitForClose(20000));
    auto ran = Clock::now() - firstLine[i];
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.out, "Sleeping...\n");
    EXPECT_EQ(r.err, "Custom signal handling\n");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_GE(ran, 3s) << "the pause was cut short";
  }
}

TEST(BasicSleep, ASecondSignalKillsTheProcessAtOnce) {
  struct Case {
    int first, second;
  } cases[] = {{SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGINT, SIGINT}};
  for (const Case& c : cases) {
    ChildProcess child(kBasic, basic({"sleep", "--duration", "1h"}), kEnv);
    ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000));
    child.Signal(c.first);
    ASSERT_TRUE(child.WaitForError("Custom signal handling\n", 10000));
    // A signal that lands while the handler still runs is dropped; the
    // default effect is back once the watcher is done.
    ASSERT_TRUE(WaitUntilDefaultDisposition(child.Pid()));
    child.Signal(c.second);
    EXPECT_TRUE(child.WaitForClose(5000)) << "still running in the hour's pause";
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.signal, c.second);
    EXPECT_EQ(r.out, "Sleeping...\n");
    EXPECT_EQ(r.err, "Custom signal handling\n");
  }
}

TEST(BasicSleep, NoPauseOrANegativeOnePrintsWithoutPauseUntilStopped) {
  for (std::string duration : {"0", "-1s"}) {
    ChildProcess child(kBasic, basic({"sleep", "--duration", duration}), kEnv, /*mergeError=*/true);
    // Fifty lines within two seconds, where a pause of a second would give two.
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "Sleeping...\n";
    EXPECT_TRUE(child.WaitForOutput(fifty, 2000)) << duration;
    child.Signal(SIGINT);
    ASSERT_TRUE(child.WaitForClose(10000)) << duration;
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.exitStatus, 0);
    // The handler's line comes last, and nothing but lines before it.
    const std::string handled = "Custom signal handling\n";
    ASSERT_GE(r.out.size(), handled.size());
    EXPECT_EQ(r.out.substr(r.out.size() - handled.size()), handled);
    EXPECT_EQ(count(r.out, "Sleeping...\n") * 12 + handled.size(), r.out.size());
  }
}

TEST(BasicSleep, LogFieldsThatAreNoJsonObjectEndTheRunBeforeTheCommand) {
  struct Case {
    std::string fields, error;
  } cases[] = {
      {"[1]", "[json.exception.type_error.302] type must be object, but is array\n"},
      {"{", "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - "
            "unexpected end of input; expected string literal\n"},
  };
  for (const Case& c : cases) {
    auto env = kEnv;
    env["LOG_FIELDS"] = c.fields;
    ProcessResult r = RunProcess(kBasic, basic({"sleep"}), env);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.exitStatus, 1);
  }
}

// The probe's command is a context command without its own handler: it
// prints "waiting", waits for its context, prints "cancelled".
TEST(DefaultSignalHandling, LogsTheSignalAndCancels) {
  struct Case {
    int signal;
    std::map<std::string, std::string> env;
    std::string record;  // the line on standard error, "" for none
  } cases[] = {
      {SIGTERM, {{"LOG_FORMAT", "json"}}, R"("level":"info","msg":"signal SIGTERM received, stopping...")"},
      {SIGINT, {{"LOG_FORMAT", "json"}}, R"("level":"info","msg":"signal SIGINT received, stopping...")"},
      {SIGINT, {{"LOG_FORMAT", "text"}}, R"(level=info msg="signal SIGINT received, stopping...")"},
      {SIGTERM, {{"LOG_LEVEL", "warning"}}, ""},
      {SIGINT, {{"LOG_LEVEL", "error"}}, ""},
  };
  for (const Case& c : cases) {
    ChildProcess child(kProbe, {kProbe, "wait"}, c.env);
    ASSERT_TRUE(child.WaitForOutput("waiting\n", 10000));
    child.Signal(c.signal);
    ASSERT_TRUE(child.WaitForClose(10000));
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.out, "waiting\ncancelled\n") << "the context is cancelled whatever the level";
    EXPECT_EQ(r.exitStatus, 0);
    if (c.record.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
      EXPECT_NE(r.err.find(c.record), std::string::npos) << r.err;
    }
  }
}

TEST(DefaultSignalHandling, ASignalTheMomentTheCommandStartsIsHandled) {
  // --raise sends SIGTERM to itself as the command's first act, before its
  // watcher can have started waiting.
  for (int run = 0; run < 20; ++run) {
    ChildProcess child(kProbe, {kProbe, "wait", "--raise"}, {{"LOG_FORMAT", "json"}});
    ASSERT_TRUE(child.WaitForClose(10000)) << "the signal was lost";
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.out, "waiting\ncancelled\n");
    EXPECT_NE(r.err.find("signal SIGTERM received, stopping..."), std::string::npos);
    EXPECT_EQ(r.exitStatus, 0);
  }
}

}  // namespace
}  // namespace cliframe::testing
