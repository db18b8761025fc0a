// Test support: the declarations of the example program `basic` (the root
// "basic", `version` without options and `sleep` on a base with the log and
// profiler option groups), on a parser of their own.
#pragma once

#include <cstdint>
#include <string>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/duration.hpp"
#include "cliframe/flags/parser.hpp"

namespace cliframe::flags::testing {

// An empty base with no declaration of its own. It adds no option, but embedding it gives
// VersionCommand a member to carry the command's name and descriptions.
struct Marker {};

// The default "info" stands in LogLevel's attribute text, not in the member, so a record no parser
// has filled holds an empty LogLevel. GeneratedRecord uses this type for its Group kind too.
struct LogOptions {
  std::string LogLevel;
  std::string LogFormat;
  std::string LogFields;
  bool LogForceFormat = false;
  static Declaration declaration() {
    return Declare<LogOptions>(
        Field("LogLevel", &LogOptions::LogLevel,
              R"(long:"log-level" env:"LOG_LEVEL" choice:"info" choice:"debug" choice:"warning" choice:"error" )"
              R"(default:"info" description:"Logging level")"),
        Field("LogFormat", &LogOptions::LogFormat,
              R"(long:"log-format" env:"LOG_FORMAT" choice:"text" choice:"json" )"
              R"(description:"log format, defaults to text on a terminal and json otherwise")"),
        Field("LogFields", &LogOptions::LogFields,
              R"(long:"log-fields" env:"LOG_FIELDS" description:"default fields for the logger, specified in json")"),
        Field("LogForceFormat", &LogOptions::LogForceFormat,
              R"(long:"log-force-format" env:"LOG_FORCE_FORMAT" )"
              R"(description:"ignore if it is running on a terminal or not")"));
  }
};

struct ProfilerOptions {
  bool ProfilerHTTP = false;
  int64_t ProfilerBlockRate = 0;
  // Set by profiler-mutex-rate on the command line but by PROFILER_MUTEX_FRACTION in the
  // environment, so neither spelling can be derived from the other.
  int64_t ProfilerMutexFraction = 0;
  std::string ProfilerEndpoint;
  std::string ProfilerCPU;
  static Declaration declaration() {
    return Declare<ProfilerOptions>(
        Field("ProfilerHTTP", &ProfilerOptions::ProfilerHTTP,
              R"(long:"profiler-http" env:"PROFILER_HTTP" description:"start HTTP profiler endpoint")"),
        Field("ProfilerBlockRate", &ProfilerOptions::ProfilerBlockRate,
              R"(long:"profiler-block-rate" env:"PROFILER_BLOCK_RATE" default:"0" )"
              R"(description:"SetBlockProfileRate parameter")"),
        Field("ProfilerMutexFraction", &ProfilerOptions::ProfilerMutexFraction,
              R"(long:"profiler-mutex-rate" env:"PROFILER_MUTEX_FRACTION" default:"0" )"
              R"(description:"SetMutexProfileFraction parameter")"),
        Field("ProfilerEndpoint", &ProfilerOptions::ProfilerEndpoint,
              R"(long:"profiler-endpoint" env:"PROFILER_ENDPOINT" )"
              R"(description:"address to bind HTTP pprof endpoint to" default:"0.0.0.0:6061")"),
        Field("ProfilerCPU", &ProfilerOptions::ProfilerCPU,
              R"(long:"profiler-cpu" env:"PROFILER_CPU" )"
              R"(description:"file where to write the whole execution CPU profile" default:"")"));
  }
};

// The standard base: the marker and the two option groups.
struct StandardBase : Marker, LogOptions, ProfilerOptions {
  // Needed even though the struct adds no fields: LogOptions and ProfilerOptions each have a
  // declaration(), and without this one the inherited name would be ambiguous.
  static Declaration declaration() {
    return Declare<StandardBase>(Embed<Marker>(), Embed<LogOptions>(R"(group:"Log Options")"),
                                 Embed<ProfilerOptions>(R"(group:"Profiler Options")"));
  }
};

struct SleepCommand : StandardBase {
  // Zero until the default:"1s" of the attribute text is applied. The option is spelled duration,
  // not sleep.
  Duration Sleep{};
  // Hides the declaration inherited from StandardBase, which would describe the groups but not
  // Sleep.
  static Declaration declaration() {
    return Declare<SleepCommand>(
        Embed<StandardBase>(R"(name:"sleep" short-description:"sleeps forever" )"
                            R"(long-description:"sleeps indefinitely until it receives SIGTERM or SIGINT")"),
        Field("Sleep", &SleepCommand::Sleep, R"(long:"duration" default:"1s" description:"sleep intervals")"));
  }
};

struct VersionCommand : Marker {
  // Declared below without attribute text, so none of them has an option name or environment
  // variable.
  std::string Name, Version, Build;
  static Declaration declaration() {
    return Declare<VersionCommand>(
        Embed<Marker>(R"(name:"version" short-description:"print version" long-description:"print version and exit")"),
        Field("Name", &VersionCommand::Name), Field("Version", &VersionCommand::Version),
        Field("Build", &VersionCommand::Build));
  }
};

// The parser of `basic` with its two commands registered, version first.
struct BasicProgram {
  // The callbacks made by CapturedIo::Io() point back to their CapturedIo, which must therefore
  // stay alive and in place while this parser can call them.
  explicit BasicProgram(ParserIo io) : parser("basic", std::move(io)) {
    parser.Root().SetLongDescription("my basic command");
    // The texts repeat those in VersionCommand::declaration(), so a change to one has to be made
    // in both; the same goes for sleep.
    version = parser.Root().AddCommand("version", "print version", "print version and exit", &versionRecord).value();
    sleep = parser.Root()
                .AddCommand("sleep", "sleeps forever", "sleeps indefinitely until it receives SIGTERM or SIGINT",
                            &sleepRecord)
                .value();
  }
  // A copied version or sleep pointer would still refer to the source's commands. Deleting the
  // copy operations also suppresses the implicit moves.
  BasicProgram(const BasicProgram&) = delete;
  BasicProgram& operator=(const BasicProgram&) = delete;

  // Both records come before parser, which is given their addresses: they are built before it and
  // destroyed after it.
  VersionCommand versionRecord;
  SleepCommand sleepRecord;
  Parser parser;
  Command* version = nullptr;
  Command* sleep = nullptr;
};

}  // namespace cliframe::flags::testing
