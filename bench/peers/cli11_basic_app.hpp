// The command line of `basic`, declared with CLI11: `version`, and `sleep`
// with --duration and the log and profiler option groups, each option with
// its environment variable and help text. Shared by the CLI11 peer program
// and the in-process parser benchmarks, so that both parse one definition.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace peers {

// What a parse of the CLI11 program fills in.
struct BasicOptions {
  std::string duration = "1s";
  std::string logLevel = "info";
  std::string logFormat;
  std::string logFields;
  bool logForceFormat = false;
  bool profilerHttp = false;
  int64_t profilerBlockRate = 0;
  int64_t profilerMutexFraction = 0;
  std::string profilerEndpoint = "0.0.0.0:6061";
  std::string profilerCpu;
  std::vector<std::string> words;  // the plain words after sleep
};

// The two sub-commands, as added to the app.
struct BasicCommands {
  CLI::App* version = nullptr;
  CLI::App* sleep = nullptr;
};

// Declares basic's commands and options on app, filling o on parse. A
// repeated option keeps its last value, as basic's does. Never fails.
inline BasicCommands DeclareBasic(CLI::App& app, BasicOptions& o) {
  app.description("my basic command");
  app.require_subcommand(1);
  BasicCommands c;
  c.version = app.add_subcommand("version", "print version");
  c.sleep = app.add_subcommand("sleep", "sleeps indefinitely until it receives SIGTERM or SIGINT");
  CLI::App& s = *c.sleep;
  auto last = [](CLI::Option* opt) { return opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast); };
  last(s.add_option("--duration", o.duration, "sleep intervals")->capture_default_str());
  last(s.add_option("--log-level", o.logLevel, "Logging level")
           ->envname("LOG_LEVEL")
           ->check(CLI::IsMember({"info", "debug", "warning", "error"}))
           ->capture_default_str()
           ->group("Log Options"));
  last(s.add_option("--log-format", o.logFormat, "log format, defaults to text on a terminal and json otherwise")
           ->envname("LOG_FORMAT")
           ->check(CLI::IsMember({"text", "json"}))
           ->group("Log Options"));
  last(s.add_option("--log-fields", o.logFields, "default fields for the logger, specified in json")
           ->envname("LOG_FIELDS")
           ->group("Log Options"));
  s.add_flag("--log-force-format", o.logForceFormat, "ignore if it is running on a terminal or not")
      ->envname("LOG_FORCE_FORMAT")
      ->group("Log Options");
  s.add_flag("--profiler-http", o.profilerHttp, "start HTTP profiler endpoint")
      ->envname("PROFILER_HTTP")
      ->group("Profiler Options");
  last(s.add_option("--profiler-block-rate", o.profilerBlockRate, "SetBlockProfileRate parameter")
           ->envname("PROFILER_BLOCK_RATE")
           ->capture_default_str()
           ->group("Profiler Options"));
  last(s.add_option("--profiler-mutex-rate", o.profilerMutexFraction, "SetMutexProfileFraction parameter")
           ->envname("PROFILER_MUTEX_FRACTION")
           ->capture_default_str()
           ->group("Profiler Options"));
  last(s.add_option("--profiler-endpoint", o.profilerEndpoint, "address to bind HTTP pprof endpoint to")
           ->envname("PROFILER_ENDPOINT")
           ->capture_default_str()
           ->group("Profiler Options"));
  last(s.add_option("--profiler-cpu", o.profilerCpu, "file where to write the whole execution CPU profile")
           ->envname("PROFILER_CPU")
           ->group("Profiler Options"));
  s.add_option("words", o.words, "plain words");
  return c;
}

}  // namespace peers
