/*
 * Runs whole command lines through an App whose streams are captured as text, and checks the
 * returned error, the printed output and the order of calls. A recording command writes its Init
 * and Execute calls to a trace shared with the fixture, so a test can also show that nothing ran.
 * The last test leaves the fixture aside and checks how an exception on a framework thread reaches
 * the default logger.
 */
#include "cliframe/cli/app.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/log/testing/capture.hpp"
#include "cliframe/runtime/guarded.hpp"
#include "cliframe/runtime/thread_start.hpp"

namespace cliframe::cli {
namespace {

// Stands in for an application command. It derives from Initializer, so the App calls its Init
// directly rather than searching its embedded records. The two error fields let a test choose
// which step fails; left empty, both steps succeed.
struct RecordingCommand : PlainCommand, Initializer {
  std::string Mode;
  Error initError;
  Error executeError;
  // Must be set before a run selects the command, since Init and Execute write through it
  // unchecked.
  std::vector<std::string>* trace = nullptr;
  std::vector<std::string> args;

  static Declaration declaration() {
    return Declare<RecordingCommand>(
        Embed<PlainCommand>(R"(name:"rec" short-description:"records" long-description:"records calls")"),
        Field("Mode", &RecordingCommand::Mode, R"(long:"mode" description:"a mode")"));
  }
  Error Init(App&) override {
    // Recorded before the error is returned, so a failed Init still shows in the trace.
    trace->push_back("init");
    return initError;
  }
  Error Execute(const std::vector<std::string>& a) override {
    trace->push_back("execute " + Mode);
    args = a;
    return executeError;
  }
};

class AppTest : public ::testing::Test {
 protected:
  // Declared before app, whose initialiser takes its streams from here.
  testing::TextIo io;
  std::vector<std::string> trace;
  App app = New("prog", "1.2", "abc", "a test program", io.parserIo());
  RecordingCommand rec;
  void SetUp() override {
    rec.trace = &trace;
    app.AddCommand(&rec);
  }
};

TEST_F(AppTest, VersionPrintsItsLineAndIgnoresWords) {
  EXPECT_FALSE(app.Run({"prog", "version", "extra"}));
  EXPECT_EQ(io.out, "prog version 1.2 build abc\n");
  EXPECT_EQ(io.err, "");
}

TEST_F(AppTest, InitThenExecuteWithThePlainWords) {
  // The option takes `m` as its value although it stands between plain words, which leaves `a` and
  // `b` as the arguments.
  EXPECT_FALSE(app.Run({"prog", "rec", "a", "--mode", "m", "b"}));
  EXPECT_EQ(trace, (std::vector<std::string>{"init", "execute m"}));
  EXPECT_EQ(rec.args, (std::vector<std::string>{"a", "b"}));
}

TEST_F(AppTest, AFailedInitStopsTheCommandAndAddsNoHelp) {
  rec.initError = NewError("cannot init");
  Error err = app.Run({"prog", "rec"});
  EXPECT_EQ(err, rec.initError);
  EXPECT_EQ(trace, (std::vector<std::string>{"init"}));
  // The whole stream is compared: an error that is not a command-line error gets its own line and
  // no help after it.
  EXPECT_EQ(io.err, "cannot init\n");
}

TEST_F(AppTest, ACommandErrorIsPrintedOnceWithoutHelp) {
  rec.executeError = NewError("it failed");
  EXPECT_EQ(app.Run({"prog", "rec"}), rec.executeError);
  EXPECT_EQ(io.err, "it failed\n");
  EXPECT_EQ(io.out, "");
}

TEST_F(AppTest, HelpGoesToStandardOutputAndIsSuccess) {
  EXPECT_FALSE(app.Run({"prog", "--help"}));
  EXPECT_EQ(io.err, "");
  // `rec` was registered after `version`, which the App's constructor adds, yet it is listed
  // first.
  EXPECT_EQ(io.out,
            "Usage:\n"
            "  prog [OPTIONS] <rec | version>\n"
            "\n"
            "a test program\n"
            "\n"
            "Help Options:\n"
            "  -h, --help  Show this help message\n"
            "\n"
            "Available commands:\n"
            "  rec      records\n"
            "  version  print version\n"
            "\n");
  EXPECT_TRUE(trace.empty());
}

TEST_F(AppTest, ACommandLineErrorIsFollowedByTheHelpOfTheSelection) {
  Error err = app.Run({"prog", "rec", "--bogus"});
  ASSERT_TRUE(flags::IsKind(err, flags::ErrorKind::UnknownFlag));
  // Cuts the stream after its first newline, so only the message is compared here and the help is
  // checked separately.
  EXPECT_EQ(io.err.substr(0, io.err.find('\n') + 1), "unknown flag `bogus'\n");
  // The usage line names `rec` because the command was already selected when its unknown flag was
  // met.
  EXPECT_NE(io.err.find("  prog [OPTIONS] rec [rec-OPTIONS]\n"), std::string::npos) << io.err;
  EXPECT_TRUE(trace.empty());
}

TEST_F(AppTest, NoArgumentsAtAllRunNothing) {
  Error err = app.Run({});
  EXPECT_TRUE(flags::IsKind(err, flags::ErrorKind::CommandRequired));
  EXPECT_EQ(io.err.substr(0, io.err.find('\n') + 1), "Please specify one command of: rec or version\n");
  EXPECT_TRUE(trace.empty());
}

// The list starts as f1, empty, f2, f3 and is walked from index 3 to 0. The function that f2 adds
// lands at index 4, behind the start of the walk, so it has to wait for the next run.
TEST_F(AppTest, DeferredFunctionsRunLastFirstSkipEmptyAndKeepTheList) {
  std::vector<std::string> calls;
  app.Defer([&] { calls.push_back("f1"); });
  app.Defer(nullptr);
  app.Defer([&] {
    calls.push_back("f2");
    app.Defer([&] { calls.push_back("added during the walk"); });
  });
  app.Defer([&] { calls.push_back("f3"); });
  EXPECT_FALSE(app.Run({"prog", "rec"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"f3", "f2", "f1"}));

  calls.clear();
  // No command is selected this time, yet the walk still takes place, now starting at index 4.
  EXPECT_TRUE(app.Run({"prog", "bogus"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"added during the walk", "f3", "f2", "f1"}))
      << "a second run runs the first run's functions again, and the one added meanwhile";
}

TEST_F(AppTest, DeferredFunctionsRunWhenACommandThrows) {
  struct ThrowingCommand : PlainCommand {
    static Declaration declaration() {
      return Declare<ThrowingCommand>(Embed<PlainCommand>(R"(name:"boom")"));
    }
    Error Execute(const std::vector<std::string>&) override { throw std::runtime_error("boom"); }
  };
  // Static, so that the object outlives the App, which holds a pointer to it.
  static ThrowingCommand boom;
  app.AddCommand(&boom);
  int ran = 0;
  app.Defer([&] { ++ran; });
  // The exception passes through the parser and leaves Run with its type unchanged.
  EXPECT_THROW((void)app.Run({"prog", "boom"}), std::runtime_error);
  EXPECT_EQ(ran, 1);
}

TEST_F(AppTest, DeferredFunctionsRunAfterTheHelpOfAnError) {
  app.Defer([&] { io.err += "[deferred]"; });
  // Without a command word the parse fails, so help is printed before the deferred function
  // appends its mark.
  EXPECT_TRUE(app.Run({"prog"}));
  // The mark is ten characters long, so this compares the very end of the stream.
  EXPECT_EQ(io.err.substr(io.err.size() - 10), "[deferred]");
  EXPECT_NE(io.err.find("Available commands:"), std::string::npos);
}

TEST_F(AppTest, AnEntryAddedToTheParserDirectlyFailsInsteadOfRunning) {
  static RecordingCommand raw;
  raw.trace = &trace;
  // This path adds a parser entry but nothing to the App's executor table, so the handler returns
  // its error before Init could touch the trace.
  app.Parser().Root().AddCommand("raw", "", "", &raw).value();
  EXPECT_EQ(app.Run({"prog", "raw"}).message(), "command `raw' was not registered with AddCommand");
  EXPECT_TRUE(trace.empty());
}

// In a program made by New, what escapes the body of a framework thread
// is one error record of the default logger, in its configured format.
TEST(NewTest, AnExceptionOnAFrameworkThreadIsOneErrorRecordOfTheDefaultLogger) {
  struct Case {
    std::string format, line;
  } cases[] = {
      {"json", R"({"error":"broken invariant","level":"error","msg":"uncaught exception","thread":"worker",)"
               R"("time":"2019-03-01T09:20:30Z"})"
               "\n"},
      {"text", R"(time="2019-03-01T09:20:30Z" level=error msg="uncaught exception" error="broken invariant" )"
               R"(thread=worker)"
               "\n"},
  };
  // The defaults are shared by the whole process; the previous ones are kept here and put back at
  // the end.
  log::internal::Defaults saved = log::internal::SwapDefaults({});
  testing::TextIo io;
  // Never run: creating it is enough to set up the handling under test.
  App app = New("prog", "", "", "", io.parserIo());
  for (const Case& c : cases) {
    // A new capture for each format, so each comparison sees one record only.
    log::testing::Capture capture;
    log::SetDefaultFactory(log::LoggerFactory{.Level = "info", .Format = c.format, .Io = capture.io()});
    log::SetDefaultLogger(log::New());
    // Joining first makes sure the thread has ended before the captured lines are read.
    runtime::StartThread("worker", [] { throw std::logic_error("broken invariant"); }).join();
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{c.line})) << c.format;
    EXPECT_TRUE(capture.reports().empty());
  }
  runtime::SetFailureReporter(nullptr);
  log::internal::SwapDefaults(std::move(saved));
}

}  // namespace
}  // namespace cliframe::cli
