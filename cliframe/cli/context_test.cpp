/*
 * Sends the process real signals and checks the subscription, the choice of handler and the run
 * with a context. The fixture makes SIG_IGN the state to return to, so seeing it again is harmless
 * and also tells that the watcher has stopped. Commands can signal themselves inside
 * ExecuteContext and wait on their token; since the handler runs on the watcher thread, they
 * report through promises and an atomic counter. A watcher waits until a signal comes, so a test
 * whose command returns without one must send it, or TearDown reports a leftover.
 */
#include "cliframe/cli/context.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/internal/signal_subscription.hpp"
#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/log/testing/capture.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/testing/jq.hpp"
#include "cliframe/prof/threads.hpp"
#include "cliframe/prof/trace.hpp"

namespace cliframe::cli {
namespace {

using namespace std::chrono_literals;

// Waits until done is cancelled, at most timeout; returns whether it was.
bool waitCancelled(const std::stop_token& done, std::chrono::milliseconds timeout = 10s) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  // The predicate is never true and nobody notifies cv, so the wait ends by the stop request or
  // the timeout. The result is read from the token, which tells the two apart.
  cv.wait_for(lock, done, timeout, [] { return false; });
  return done.stop_requested();
}

void (*disposition(int sig))(int) {
  struct sigaction current {};
  // With a null new action sigaction just reads the current one and changes nothing.
  sigaction(sig, nullptr, &current);
  return current.sa_handler;
}

// Whether condition holds within ten seconds.
bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// SIGINT and SIGTERM are ignored around each test, so that what the code
// puts back after handling a signal is harmless here, and the dispositions
// the test binary had are restored after. Logging goes to a capture.
class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGTERM, &ignore, &savedTerm_);
    savedLog_ = log::internal::SwapDefaults({});
    logAt("info");
  }
  void TearDown() override {
    // Every watcher a test started has ended once the ignoring is back;
    // one still at work would miss the next test's signals.
    EXPECT_TRUE(eventually([] { return disposition(SIGINT) == SIG_IGN && disposition(SIGTERM) == SIG_IGN; }))
        << "a signal watcher is left";
    // A watcher logs before it restores the dispositions; taking the
    // capture's lock orders its last record before the capture goes, in a
    // way a race detector sees (it does not see through sigaction).
    (void)capture.lines();
    log::internal::SwapDefaults(std::move(savedLog_));
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGTERM, &savedTerm_, nullptr);
  }
  void logAt(const std::string& level) {
    // The factory goes in before the logger, because log::New() is given no level and has to find
    // it in the defaults.
    log::SetDefaultFactory(log::LoggerFactory{.Level = level, .Format = "json", .Io = capture.io()});
    log::SetDefaultLogger(log::New());
  }

  log::testing::Capture capture;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
  log::internal::Defaults savedLog_;
};

using SignalSubscriptionTest = SignalTest;

TEST_F(SignalSubscriptionTest, HoldsASignalThatArrivesBeforeTheWaitAndPutsTheDispositionBack) {
  auto* subscription = internal::SignalSubscription::Reserve();
  EXPECT_EQ(disposition(SIGTERM), SIG_IGN) << "reserving registers nothing";
  subscription->Notify();
  EXPECT_NE(disposition(SIGTERM), SIG_IGN);
  EXPECT_NE(disposition(SIGINT), SIG_IGN);
  // raise() returns after the signal handler has run, so the signal is already held when Wait() is
  // called.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(subscription->Wait(), SIGTERM);
  subscription->Stop();
  EXPECT_EQ(disposition(SIGTERM), SIG_IGN);
  EXPECT_EQ(disposition(SIGINT), SIG_IGN);
}

TEST_F(SignalSubscriptionTest, EveryNotifiedSubscriptionGetsTheSignalUntilTheLastStops) {
  auto* first = internal::SignalSubscription::Reserve();
  auto* second = internal::SignalSubscription::Reserve();
  ASSERT_NE(first, second);
  first->Notify();
  second->Notify();
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(first->Wait(), SIGINT);
  EXPECT_EQ(second->Wait(), SIGINT);
  first->Stop();
  EXPECT_NE(disposition(SIGINT), SIG_IGN) << "the second still listens";
  second->Stop();
  EXPECT_EQ(disposition(SIGINT), SIG_IGN);
}

TEST_F(SignalSubscriptionTest, AReusedSubscriptionStartsWithoutStaleSignals) {
  auto* first = internal::SignalSubscription::Reserve();
  first->Notify();
  ASSERT_EQ(raise(SIGTERM), 0);
  // Two signals against one Wait() leave a second SIGTERM behind, which is the stale one this test
  // needs.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(first->Wait(), SIGTERM);
  first->Stop();  // one SIGTERM is still in its pipe
  auto* again = internal::SignalSubscription::Reserve();
  // Getting the same object back is what makes the test meaningful; a different one would have had
  // nothing stale in it.
  EXPECT_EQ(again, first);
  again->Notify();
  ASSERT_EQ(raise(SIGINT), 0);
  // Had the leftover SIGTERM survived the reuse, it would come out here ahead of SIGINT.
  EXPECT_EQ(again->Wait(), SIGINT);
  again->Stop();
}

// A context command that sends itself a signal, waits for its context and
// returns result.
struct SignallingCommand : PlainCommand, ContextCommander {
  int signal = SIGTERM;
  Error result;
  bool cancelled = false;
  std::vector<std::string> args;

  static Declaration declaration() { return Declare<SignallingCommand>(Embed<PlainCommand>(R"(name:"run")")); }
  Error ExecuteContext(std::stop_token done, const std::vector<std::string>& a) override {
    args = a;
    EXPECT_FALSE(done.stop_requested());
    // Sent to the process, not to this thread, as a signal from outside would be.
    kill(getpid(), signal);
    cancelled = waitCancelled(done);
    return result;
  }
};

TEST_F(SignalTest, TheDefaultHandlerLogsTheSignalAndCancels) {
  // The level decides whether the info message gets through: at warning and error no line is
  // expected, yet the context must be cancelled all the same. Records carry one fixed time, so
  // whole lines can be compared.
  struct Case {
    int signal;
    std::string level;
    std::vector<std::string> lines;
  } cases[] = {
      {SIGTERM, "info",
       {R"({"level":"info","msg":"signal SIGTERM received, stopping...","time":"2019-03-01T09:20:30Z"})"
        "\n"}},
      {SIGINT, "info",
       {R"({"level":"info","msg":"signal SIGINT received, stopping...","time":"2019-03-01T09:20:30Z"})"
        "\n"}},
      {SIGTERM, "warning", {}},
      {SIGINT, "error", {}},
  };
  for (const Case& c : cases) {
    capture.clearLines();
    logAt(c.level);
    // A plain local is enough here, because the default handler keeps no pointer to the command
    // that the watcher could use later.
    SignallingCommand command;
    command.signal = c.signal;
    command.result = NewError("the command's own result");
    EXPECT_EQ(executeContextCommander(command, {"a", "b"}), command.result);
    EXPECT_TRUE(command.cancelled) << c.signal << " " << c.level;
    EXPECT_EQ(command.args, (std::vector<std::string>{"a", "b"}));
    // No wait is needed before reading: the default handler logs first and cancels second, and the
    // command returned after seeing the cancellation.
    EXPECT_EQ(capture.lines(), c.lines) << c.signal << " " << c.level;
  }
}

TEST_F(SignalTest, TheDefaultHandlerCancelsSilentlyForAnotherSignal) {
  std::stop_source source;
  // Called directly, without a signal or a watcher, because the subscription listens for SIGTERM
  // and SIGINT and would not deliver SIGHUP.
  defaultSignalHandler(SIGHUP, [&] { source.request_stop(); });
  EXPECT_TRUE(source.stop_requested());
  EXPECT_TRUE(capture.lines().empty());
}

// A context command with its own handling, which it reports to the test.
struct HandlingCommand : PlainCommand, ContextCommander, SignalHandler {
  bool cancels = true;
  // Runs on the watcher thread, after any cancelling and before handled is set.
  std::function<void()> whileHandling = [] {};
  // Atomic because the watcher thread counts while the test thread reads.
  std::atomic<int> calls{0};
  // A promise takes one value, so a command object serves one handled signal and, with context,
  // one run.
  std::promise<int> handled;
  std::promise<std::stop_token> context;
  // Must be set before the command runs; calling an empty std::function throws
  // std::bad_function_call.
  std::function<Error(std::stop_token)> run;

  static Declaration declaration() { return Declare<HandlingCommand>(Embed<PlainCommand>(R"(name:"run")")); }
  Error ExecuteContext(std::stop_token done, const std::vector<std::string>&) override {
    // Published before run, so that a test can still look at the token after the command has
    // returned.
    context.set_value(done);
    return run(done);
  }
  void HandleSignal(int signal, const CancelFunc& cancel) override {
    if (cancels) {
      // Cancelling is safe from any thread, any number of times.
      std::vector<std::thread> threads;
      // Four threads of 50 calls each make 200 requests; the first stops the context and the
      // others change nothing.
      for (int i = 0; i < 4; ++i) threads.emplace_back([&] { for (int j = 0; j < 50; ++j) cancel(); });
      for (auto& t : threads) t.join();
    }
    ++calls;
    whileHandling();
    // Set last, so a test that has waited for it knows that the cancelling, the count and
    // whileHandling are done.
    handled.set_value(signal);
  }
};

TEST_F(SignalTest, AnOwnHandlerReplacesTheDefaultOne) {
  HandlingCommand command;
  std::future<int> handled = command.handled.get_future();
  command.run = [](std::stop_token done) {
    kill(getpid(), SIGINT);
    EXPECT_TRUE(waitCancelled(done));
    return Error();
  };
  EXPECT_FALSE(executeContextCommander(command, {}));
  // The command returns as soon as it is cancelled, while HandleSignal may still be at work on the
  // watcher thread. This wait keeps the local command alive for it.
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handled.get(), SIGINT);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(SignalTest, AHandlerThatDoesNotCancelLeavesTheContextActive) {
  HandlingCommand command;
  command.cancels = false;
  std::future<int> handled = command.handled.get_future();
  command.run = [&handled](std::stop_token done) {
    kill(getpid(), SIGTERM);
    // Waiting here, inside the run, makes the next check meaningful: the handler has done its work
    // by then, so an active context is not just one that was looked at too early.
    EXPECT_EQ(handled.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(done.stop_requested());
    return Error();
  };
  EXPECT_FALSE(executeContextCommander(command, {}));
}

TEST_F(SignalTest, ASignalWhileTheHandlerRunsIsNeitherHandledNorFatal) {
  HandlingCommand command;
  std::future<int> handled = command.handled.get_future();
  command.whileHandling = [] {
    // Still caught here: the disposition from before the registration (the
    // default, outside this fixture) is not back yet.
    EXPECT_NE(disposition(SIGINT), SIG_IGN);
    // This runs on the watcher thread in the middle of HandleSignal, so the second signal arrives
    // while nobody is in Wait().
    ASSERT_EQ(raise(SIGINT), 0);
  };
  command.run = [](std::stop_token done) {
    kill(getpid(), SIGTERM);
    EXPECT_TRUE(waitCancelled(done));
    return Error();
  };
  EXPECT_FALSE(executeContextCommander(command, {}));
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handled.get(), SIGTERM);
  // The old disposition returns when the watcher stops its subscription. After that no further
  // handling can follow, so a count of one is final.
  EXPECT_TRUE(eventually([] { return disposition(SIGINT) == SIG_IGN; }));
  EXPECT_EQ(command.calls, 1);
}

TEST_F(SignalTest, AHandlerThatThrowsIsOneErrorRecordAndTheRunStopsAsAfterAHandling) {
  struct ThrowingCommand : PlainCommand, ContextCommander, SignalHandler {
    static Declaration declaration() { return Declare<ThrowingCommand>(Embed<PlainCommand>(R"(name:"run")")); }
    Error ExecuteContext(std::stop_token done, const std::vector<std::string>&) override {
      kill(getpid(), SIGINT);
      EXPECT_TRUE(waitCancelled(done)) << "the signal asked to stop; the handler never got to cancel";
      return Error();
    }
    // The cancel function is never called, so the stop that ExecuteContext waits for has to come
    // from the watcher itself, after the guarded call reports the exception.
    void HandleSignal(int, const CancelFunc&) override { throw std::runtime_error("handler broke"); }
  };
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());  // installs the failure log
  static ThrowingCommand command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run"}));
  // The default disposition is back, as after a handler that returned.
  EXPECT_TRUE(eventually([] { return disposition(SIGINT) == SIG_IGN && disposition(SIGTERM) == SIG_IGN; }));
  // Comparing the whole list proves that there is one record and no default message beside it. The
  // wait above matters: the watcher reports before it restores the dispositions.
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{R"({"error":"handler broke","level":"error","msg":"uncaught exception",)"
                                      R"("thread":"signal watcher","time":"2019-03-01T09:20:30Z"})"
                                      "\n"}));
  // The failure log that New installed is not part of the fixture's saved state, so it is taken
  // out here.
  runtime::SetFailureReporter(nullptr);
}

TEST_F(SignalTest, TheWatcherIsANamedThreadThatAnswersTheThreadDump) {
  HandlingCommand command;
  std::future<int> handled = command.handled.get_future();
  command.run = [](std::stop_token done) {
    // Its stack comes by the dumps' real-time signal, which it must not block.
    EXPECT_TRUE(eventually([] {
      // Snapshots are repeated because setupContext does not wait for the watcher to get going.
      // The name alone is not enough: the thread must also have answered with a stack.
      for (const prof::ThreadSample& t : prof::SnapshotThreads()) {
        if (t.name == "signal watcher" && t.answered && !t.stack.empty()) return true;
      }
      return false;
    }));
    kill(getpid(), SIGINT);
    EXPECT_TRUE(waitCancelled(done));
    return Error();
  };
  EXPECT_FALSE(executeContextCommander(command, {}));
  // The handler is done with the command before it goes.
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
}

TEST_F(SignalTest, ALateSignalIsStillHandledAfterTheCommandReturned) {
  HandlingCommand command;
  std::future<int> handled = command.handled.get_future();
  std::future<std::stop_token> context = command.context.get_future();
  // Returns at once without a signal, which leaves the watcher waiting with a pointer to this
  // command.
  command.run = [](std::stop_token) { return Error(); };
  EXPECT_FALSE(executeContextCommander(command, {}));
  std::stop_token done = context.get();
  EXPECT_FALSE(done.stop_requested()) << "nothing cancels when the command returns";
  EXPECT_NE(disposition(SIGINT), SIG_IGN) << "the watcher still listens";
  // Besides being the late signal under test, this ends the watcher, which TearDown insists on.
  kill(getpid(), SIGTERM);
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(handled.get(), SIGTERM);
  // The token still shares its stop state with the source in the watcher, so cancelling reaches it
  // after the run is over.
  EXPECT_TRUE(waitCancelled(done));
}

TEST_F(SignalTest, TheRunAndTheHandledSignalAreEventsOfARunningTrace) {
  std::string document;
  // Guards document against the sink being called from another thread than the test's.
  std::mutex documentMutex;
  ASSERT_FALSE(prof::StartTrace([&](std::string_view text) {
    std::lock_guard lock(documentMutex);
    document += text;
  }));
  HandlingCommand command;
  std::future<int> handled = command.handled.get_future();
  command.run = [](std::stop_token done) {
    kill(getpid(), SIGINT);
    EXPECT_TRUE(waitCancelled(done));
    return NewError("stopped");
  };
  EXPECT_TRUE(executeContextCommander(command, {}));
  ASSERT_EQ(handled.wait_for(10s), std::future_status::ready);
  // The watcher records its event after the handler returned.
  EXPECT_TRUE(eventually([] { return disposition(SIGINT) == SIG_IGN; }));
  // Stopping earlier could lose the signal event: the watcher records it after HandleSignal
  // returns and before it puts the dispositions back, which the line above waits for.
  prof::StopTrace();
  // Both arguments are strings, so the flag is compared with "true" in quotes. The error is the
  // text that run returned.
  EXPECT_TRUE(prof::testing::JqHolds(
      document, R"(any(.traceEvents[]; .ph == "X" and .cat == "command" and .name == "run" and )"
                R"(.args == {"error": "stopped", "cancelled": "true"}))"))
      << document.substr(0, 2000);
  EXPECT_TRUE(prof::testing::JqHolds(
      document, R"(any(.traceEvents[]; .ph == "X" and .cat == "signal" and .name == "handled" and )"
                R"(.args == {"signal": "SIGINT"}))"));
}

// A command with Init, to see the order the run cycle keeps.
struct InitialisedCommand : PlainCommand, Initializer, ContextCommander {
  std::vector<std::string> trace;
  Error initError;
  static Declaration declaration() { return Declare<InitialisedCommand>(Embed<PlainCommand>(R"(name:"run")")); }
  Error Init(App&) override {
    trace.push_back("init");
    return initError;
  }
  // The context path must win over this one; if the cycle took Execute, the word would show in
  // trace.
  Error Execute(const std::vector<std::string>&) override {
    trace.push_back("execute");
    return {};
  }
  Error ExecuteContext(std::stop_token, const std::vector<std::string>& args) override {
    // at(0) throws when there are no arguments, so a run that reaches this needs a word after the
    // command.
    trace.push_back("execute context " + args.at(0));
    return NewError("context failed");
  }
};

TEST_F(SignalTest, TheRunCycleTakesTheContextPathAfterASuccessfulInit) {
  testing::TextIo io;
  App app = New("prog", "", "", "", io.parserIo());
  static InitialisedCommand command;
  // A static object keeps its state when the test is repeated in one process, so trace and
  // initError are reset first.
  command = InitialisedCommand();
  app.AddCommand(&command);
  Error err = app.Run({"prog", "run", "word"});
  EXPECT_EQ(err.message(), "context failed");
  EXPECT_EQ(command.trace, (std::vector<std::string>{"init", "execute context word"}));
  // The exact text shows that the error is printed once and that no help follows it.
  EXPECT_EQ(io.err, "context failed\n");

  command.trace.clear();
  command.initError = NewError("no init");
  // A failed Init ends the run with that same error before any context is made, so this second run
  // starts no watcher.
  EXPECT_EQ(app.Run({"prog", "run", "word"}), command.initError);
  EXPECT_EQ(command.trace, (std::vector<std::string>{"init"}));

  // The first run's watcher still waits; a signal ends it, so that the
  // tests after this one start without it.
  kill(getpid(), SIGTERM);
}

}  // namespace
}  // namespace cliframe::cli
