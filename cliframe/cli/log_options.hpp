// LogOptions: the option group that configures logging from the command
// line (or LOG_LEVEL, LOG_FORMAT, LOG_FIELDS and LOG_FORCE_FORMAT).
#pragma once

#include <string>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/cli/contracts.hpp"

namespace cliframe::cli {

struct LogOptions {
  std::string LogLevel;
  std::string LogFormat;
  std::string LogFields;
  bool LogForceFormat = false;

  // Makes a logger factory of the four values the process-wide default
  // factory, and a logger built from it the default logger. Returns no
  // error: a setting that cannot be applied (default fields that are no
  // JSON object) ends the process with its text on standard error.
  Error Init(App& app);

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
              R"(long:"log-force-format" env:"LOG_FORCE_FORMAT" description:"ignore if it is running on a terminal or not")"));
  }
};

}  // namespace cliframe::cli
