/*
 * Drives the profiler options two ways: directly through Init on a hand-filled record, and through
 * App::Run on a small command that embeds them, so that flag parsing, defaults and deferred
 * functions take part. The checks read captured JSON log records, real HTTP answers over loopback,
 * and the profile file left on disk. Logging defaults, profiling rates, the CPU profiler and the
 * umask belong to the whole process, so the fixture or the test puts back what it changed. A
 * server started by Init keeps running on its detached thread after its test ends.
 */
#include "cliframe/cli/profiler_options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/plain_command.hpp"
#include "cliframe/pprof/pprof.hpp"
#include "cliframe/cli/testing/text_io.hpp"
#include "cliframe/http/listener.hpp"
#include "cliframe/http/response_recorder.hpp"
#include "cliframe/http/testing/client.hpp"
#include "cliframe/log/default.hpp"
#include "cliframe/log/testing/capture.hpp"
#include "cliframe/prof/cpu_profile.hpp"
#include "cliframe/prof/rates.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"

namespace cliframe::cli {
namespace {

using ::testing::HasSubstr;

// A command that carries the profiler options the way the standard base does.
struct ProfiledCommand : PlainCommand, ProfilerOptions, Initializer {
  // When empty, Execute succeeds without doing anything.
  std::function<Error()> body;
  static Declaration declaration() {
    return Declare<ProfiledCommand>(Embed<PlainCommand>(R"(name:"run")"),
                                    Embed<ProfilerOptions>(R"(group:"Profiler Options")"));
  }
  // Overrides the virtual Init of Initializer. The call must stay qualified, since a plain
  // Init(app) would call this function again without end.
  Error Init(App& app) override { return ProfilerOptions::Init(app); }
  Error Execute(const std::vector<std::string>&) override { return body ? body() : Error(); }
};

// A loopback address no one listens on (it was free a moment ago).
std::string freeAddress() {
  // Port 0 lets the system pick a free port, which Addr() then reports.
  Result<std::unique_ptr<http::Listener>> probe = http::Listen("tcp", "127.0.0.1:0");
  EXPECT_TRUE(probe.ok()) << probe.error().message();
  return (*probe)->Addr();
}

std::string tempPath(const std::string& name) {
  // The process id keeps test processes running at the same time from sharing a file.
  return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid()))).string();
}

// Logs at level debug in JSON into capture_; puts the logging defaults and
// the rates back afterwards.
class ProfilerOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::LoggerFactory factory;
    factory.Level = "debug";
    factory.Format = "json";
    factory.Io = capture_.io();
    // The swap hands back the previous defaults, which TearDown reinstates before capture_, the
    // target of this factory, is destroyed.
    saved_ = log::internal::SwapDefaults({factory, nullptr});
    // A negative argument changes nothing and returns the current fraction, so this only reads it.
    savedFraction_ = prof::SetMutexProfileFraction(-1);
  }
  void TearDown() override {
    log::internal::SwapDefaults(std::move(saved_));
    prof::SetBlockProfileRate(0);
    (void)prof::SetMutexProfileFraction(savedFraction_);
  }

  // The message and fields of every record, as JSON lines.
  std::string records() {
    // Lines are joined without a separator, and the text is empty when nothing was logged. Two
    // substring checks may therefore match different records.
    std::string all;
    for (const std::string& line : capture_.lines()) all += line;
    return all;
  }

  log::testing::Capture capture_;
  testing::TextIo io_;

 private:
  log::internal::Defaults saved_;
  int64_t savedFraction_ = 0;
};

TEST_F(ProfilerOptionsTest, AtTheDefaultsBothRatesAreSetAndNothingElseHappens) {
  // Both rates start nonzero, so finding 0 afterwards proves that Init wrote them.
  prof::SetBlockProfileRate(7);
  (void)prof::SetMutexProfileFraction(5);
  App app = New("prog", "", "", "", io_.parserIo());
  ProfiledCommand command;
  app.AddCommand(&command);
  EXPECT_FALSE(app.Run({"prog", "run"}));
  // The value comes from the declaration's default attribute, applied by the parser; the member
  // itself starts empty.
  EXPECT_EQ(command.ProfilerEndpoint, "0.0.0.0:6061");
  EXPECT_EQ(prof::BlockProfileRate(), 0);
  EXPECT_EQ(prof::SetMutexProfileFraction(-1), 0);
  EXPECT_EQ(records(), "");
  EXPECT_EQ(io_.err, "");
}

TEST_F(ProfilerOptionsTest, ANegativeMutexFractionLeavesTheFractionAlone) {
  (void)prof::SetMutexProfileFraction(5);
  App app = New("prog", "", "", "", io_.parserIo());
  // No parser runs here, so fields not set below keep their member initializers.
  ProfilerOptions options;
  options.ProfilerBlockRate = 3;
  options.ProfilerMutexFraction = -1;
  EXPECT_FALSE(options.Init(app));
  EXPECT_EQ(prof::BlockProfileRate(), 3);
  EXPECT_EQ(prof::SetMutexProfileFraction(-1), 5);
}

TEST_F(ProfilerOptionsTest, ServesTheEndpointsAfterItsDebugRecord) {
  App app = New("prog", "", "", "", io_.parserIo());
  ProfilerOptions options;
  options.ProfilerHTTP = true;
  options.ProfilerEndpoint = freeAddress();
  ASSERT_FALSE(options.Init(app));
  EXPECT_THAT(records(), HasSubstr(R"("address":")" + options.ProfilerEndpoint + "\""));
  EXPECT_THAT(records(), HasSubstr(R"("msg":"starting http pprof endpoint")"));
  EXPECT_EQ(capture_.lines().size(), 1u);
  // Init returns only after the port is bound, so the request need not wait for the serving thread
  // to be scheduled.
  std::string answer = http::testing::RoundTrip(http::testing::PortOf(options.ProfilerEndpoint),
                                                "GET /debug/pprof/symbol HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  // The body is chunked: "num_symbols: 1" with its newline is 15 bytes, hence the size f, and the
  // chunk of size 0 ends it.
  EXPECT_TRUE(answer.ends_with("f\r\nnum_symbols: 1\n\r\n0\r\n\r\n")) << answer;
}

TEST_F(ProfilerOptionsTest, AboveLevelDebugNothingIsLogged) {
  log::LoggerFactory factory;
  factory.Level = "info";
  factory.Format = "json";
  factory.Io = capture_.io();
  // Replaces the factory from SetUp but still writes to capture_, so an empty capture means that
  // the debug record was filtered out.
  log::SetDefaultFactory(factory);
  App app = New("prog", "", "", "", io_.parserIo());
  ProfilerOptions options;
  options.ProfilerHTTP = true;
  options.ProfilerEndpoint = freeAddress();
  ASSERT_FALSE(options.Init(app));
  EXPECT_EQ(records(), "");
}

TEST_F(ProfilerOptionsTest, APortInUseFailsBeforeTheCPUProfileStarts) {
  Result<std::unique_ptr<http::Listener>> listening = http::Listen("tcp", "127.0.0.1:0");
  ASSERT_TRUE(listening.ok()) << listening.error().message();
  // Only a reference: listening owns the listener and keeps the port occupied until the test ends.
  const std::unique_ptr<http::Listener>& taken = *listening;
  const std::string file = tempPath("never.prof");
  App app = New("prog", "", "", "", io_.parserIo());
  ProfilerOptions options;
  options.ProfilerHTTP = true;
  options.ProfilerEndpoint = taken->Addr();
  options.ProfilerCPU = file;
  EXPECT_EQ(options.Init(app).message(), "listen tcp " + taken->Addr() + ": bind: address already in use");
  // The record is written before the listen attempt, so it appears even though that attempt fails.
  EXPECT_THAT(records(), HasSubstr(R"("msg":"starting http pprof endpoint")"));
  EXPECT_THAT(records(), ::testing::Not(HasSubstr("CPU")));
  EXPECT_FALSE(std::filesystem::exists(file));
  // No profile runs: a new one can start.
  ASSERT_FALSE(prof::StartCPUProfile([](std::string_view) {}));
  prof::StopCPUProfile();
}

TEST_F(ProfilerOptionsTest, AFileThatCannotBeCreatedFailsWithTheServerAlreadyServing) {
  App app = New("prog", "", "", "", io_.parserIo());
  ProfilerOptions options;
  options.ProfilerHTTP = true;
  options.ProfilerEndpoint = freeAddress();
  // Opening with O_CREAT makes a missing file but not its missing directories, so this path fails.
  options.ProfilerCPU = "/nonexistent/dir/cpu.prof";
  EXPECT_EQ(options.Init(app).message(), "open /nonexistent/dir/cpu.prof: no such file or directory");
  EXPECT_THAT(records(), HasSubstr(R"("file":"/nonexistent/dir/cpu.prof")"));
  EXPECT_THAT(records(), HasSubstr(R"("msg":"starting CPU pprof")"));
  std::string answer = http::testing::RoundTrip(http::testing::PortOf(options.ProfilerEndpoint),
                                                "GET /debug/pprof/cmdline HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
}

TEST_F(ProfilerOptionsTest, TheWholeRunProfileIsCompleteAfterAFailedCommand) {
  const std::string file = tempPath("run.prof");
  // A leftover file would keep its old permissions when truncated, and the mode check below needs
  // a newly created one.
  std::filesystem::remove(file);
  // Creation asks for 0666; mask 027 removes group write and all access for others, leaving 0640.
  mode_t oldMask = ::umask(027);
  App app = New("prog", "", "", "", io_.parserIo());
  ProfiledCommand command;
  http::ResponseRecorder duringRun;
  command.body = [&] {
    // The endpoint finds the CPU profiler busy.
    http::Request r;
    EXPECT_FALSE(http::NewRequest("GET", "/debug/pprof/profile?seconds=1", &r));
    pprof::pprofProfile(duringRun, r);
    // Being volatile keeps the additions from being optimized away, so the loop burns CPU for the
    // profiler to sample.
    volatile double x = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300); std::chrono::steady_clock::now() < end;) x = x + 1;
    return NewError("boom");
  };
  app.AddCommand(&command);
  // The command's own error comes back from Run, and the deferred stop must still have run for the
  // file to be complete.
  EXPECT_EQ(app.Run({"prog", "run", "--profiler-cpu", file}).message(), "boom");
  ::umask(oldMask);
  EXPECT_EQ(duringRun.Code(), 500);
  EXPECT_EQ(duringRun.Body(), "Could not enable CPU profiling: cpu profiling already in use\n");
  EXPECT_THAT(records(), HasSubstr(R"("file":")" + file + "\""));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::ifstream in(file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // A whole profile, of the whole run.
  std::string error;
  std::optional<prof::testing::ReadProfile> profile = prof::testing::ReadProfileProto(content.str(), &error);
  ASSERT_TRUE(profile) << error;
  EXPECT_EQ(profile->sampleTypes, (std::vector<std::string>{"samples/count", "cpu/nanoseconds"}));
  // The body spins for 300 ms, which is 300'000'000 ns. This is only a lower bound, because
  // profiling starts in Init, before the body.
  EXPECT_GE(profile->durationNanos, 300'000'000);
  std::filesystem::remove(file);
  // Stopped: the profiler is free again.
  ASSERT_FALSE(prof::StartCPUProfile([](std::string_view) {}));
  prof::StopCPUProfile();
}

// A full disk (here /dev/full) takes none of the profile: the run says so
// in one error record naming the file and the reason.
TEST_F(ProfilerOptionsTest, AProfileThatCannotBeWrittenIsLoggedAsAnError) {
  App app = New("prog", "", "", "", io_.parserIo());
  ProfiledCommand command;
  command.body = [] { return Error(); };
  app.AddCommand(&command);
  // Opening /dev/full succeeds and only writes to it fail, so Init and Run both succeed and the
  // failure shows up in the log alone.
  EXPECT_FALSE(app.Run({"prog", "run", "--profiler-cpu", "/dev/full"}));
  EXPECT_THAT(records(), HasSubstr(R"("level":"error")"));
  EXPECT_THAT(records(), HasSubstr(R"("msg":"failed to write CPU pprof")"));
  // The text is the first failed write, remembered by ProfileFile and logged once the profile has
  // stopped.
  EXPECT_THAT(records(), HasSubstr(R"("error":"write /dev/full: no space left on device")"));
  EXPECT_THAT(records(), HasSubstr(R"("file":"/dev/full")"));
  ASSERT_FALSE(prof::StartCPUProfile([](std::string_view) {})) << "stopped all the same";
  // Frees the process's single CPU profiler for whatever test runs next.
  prof::StopCPUProfile();
}

}  // namespace
}  // namespace cliframe::cli
