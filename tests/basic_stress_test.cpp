// Stress: many runs of `basic sleep`, each interrupted at a random moment,
// four at a time.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/child_process.hpp"
#include "tests/signal_state.hpp"

namespace cliframe::testing {
namespace {

const std::string kBasic = BASIC_PATH;
const std::string kHandled = "Custom signal handling\n";
constexpr int kWorkers = 4;

// Runs body(run, random) for runs 0..runs-1 on kWorkers threads.
void inParallel(int runs, const std::function<void(int, std::mt19937&)>& body) {
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937 random(std::random_device{}() + w);
      for (int run = next++; run < runs; run = next++) body(run, random);
    });
  }
  for (auto& t : workers) t.join();
}

// Waits after the first line for a moment between 0 and 120 ms, now and
// then none at all, and sends SIGINT or SIGTERM; returns the signal.
int interruptAtRandom(ChildProcess& child, std::mt19937& random) {
  int delay = std::uniform_int_distribution<int>(-20, 120)(random);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  int signal = random() % 2 ? SIGINT : SIGTERM;
  child.Signal(signal);
  return signal;
}

TEST(BasicSleepStress, EveryInterruptedRunEndsCleanlyAfterOneHandling) {
  inParallel(200, [](int run, std::mt19937& random) {
    // Both streams in one pipe, so the order of their lines is the order written.
    ChildProcess child(kBasic, {kBasic, "sleep", "--duration", "50ms"}, {}, /*mergeError=*/true);
    ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000)) << "run " << run;
    int signal = interruptAtRandom(child, random);
    ASSERT_TRUE(child.WaitForClose(10000)) << "run " << run << " did not end";
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.exitStatus, 0) << "run " << run << " signal " << signal;
    size_t handled = r.out.find(kHandled);
    ASSERT_NE(handled, std::string::npos) << "run " << run << ": " << r.out;
    EXPECT_EQ(r.out.substr(handled), kHandled) << "run " << run << ": something after the handling";
    std::string before = r.out.substr(0, handled);
    for (size_t at = 0; at < before.size(); at += 12) {
      ASSERT_EQ(before.substr(at, 12), "Sleeping...\n") << "run " << run << ": " << r.out;
    }
  });
}

TEST(BasicSleepStress, EverySecondSignalKillsTheRun) {
  inParallel(50, [](int run, std::mt19937& random) {
    // A pause long enough that the run cannot end before the second signal.
    ChildProcess child(kBasic, {kBasic, "sleep", "--duration", "2s"}, {}, /*mergeError=*/true);
    ASSERT_TRUE(child.WaitForOutput("Sleeping...\n", 10000)) << "run " << run;
    interruptAtRandom(child, random);
    ASSERT_TRUE(child.WaitForOutput(kHandled, 10000)) << "run " << run;
    ASSERT_TRUE(WaitUntilDefaultDisposition(child.Pid())) << "run " << run;
    int second = random() % 2 ? SIGINT : SIGTERM;
    child.Signal(second);
    ASSERT_TRUE(child.WaitForClose(1500)) << "run " << run << " outlived the second signal";
    ProcessResult r = child.Wait();
    EXPECT_EQ(r.signal, second) << "run " << run;
    EXPECT_EQ(r.out, "Sleeping...\n" + kHandled) << "run " << run;
  });
}

}  // namespace
}  // namespace cliframe::testing
