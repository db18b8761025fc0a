// LoggerFactory: turns four textual settings into a ready Logger.
//
//   LoggerFactory factory{.Level = "debug", .Format = "json", .Fields = R"({"app":"basic"})"};
//   Result<std::shared_ptr<Logger>> logger = factory.New({{"request", id}});
//   if (!logger.ok()) ... logger.error() ...
//
// The level (empty: "info") and the format (empty: "text") are lower-cased
// and checked against validLevels and validFormats; at level "debug" the
// source-location hook is added; the default fields are one JSON object.
// Each New builds its own structured logger, with its own formatter, hook
// and lock; loggers of separate calls share only their output.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/base/result.hpp"
#include "cliframe/log/logger.hpp"
#include "cliframe/structlog/host.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/logger.hpp"

namespace cliframe::log {

// The level names the factory accepts, with the level each selects.
inline constexpr std::array<std::pair<std::string_view, structlog::Level>, 5> validLevels = {{
    {"info", structlog::Level::Info},
    {"debug", structlog::Level::Debug},
    {"warning", structlog::Level::Warning},
    {"error", structlog::Level::Error},
    {"panic", structlog::Level::Panic},
}};

// The format names the factory accepts.
inline constexpr std::array<std::string_view, 2> validFormats = {"text", "json"};

// The names of a table as "[a b c]", in the table's order.
template <class Table>
std::string getKeysFromMap(const Table& table);

struct LoggerFactory {
  // Level name; empty means "info"; case does not matter.
  std::string Level{};
  // "text" or "json"; empty means "text"; case does not matter.
  std::string Format{};
  // Default fields, as the text of one JSON object; empty means none.
  std::string Fields{};
  // Carried from the options; the factory does not read it.
  bool ForceFormat = false;
  // Where the loggers write and what they ask of the process; standard
  // error and the process's own facts unless a test puts others in.
  structlog::Host Host{};

  // The fields the environment loader fills (LOG_LEVEL, LOG_FORMAT,
  // LOG_FIELDS, LOG_FORCE_FORMAT under the prefix "log").
  static Declaration declaration() {
    return Declare<LoggerFactory>(cliframe::Field("Level", &LoggerFactory::Level),
                                  cliframe::Field("Format", &LoggerFactory::Format),
                                  cliframe::Field("Fields", &LoggerFactory::Fields),
                                  cliframe::Field("ForceFormat", &LoggerFactory::ForceFormat));
  }

  // Builds a logger at the factory's level and format carrying the default
  // fields and then fields (a given field replaces a default one). Fails
  // with the first of
  //   "invalid level %s, valid levels are: %v"
  //   "invalid format %s, valid formats are: %v"
  //   the JSON decoder's error for Fields that are no JSON object.
  // Writes the normalised Level and Format back into the factory, also on
  // failure (as far as it got). Not thread-safe: one factory, one caller
  // at a time.
  Result<std::shared_ptr<Logger>> New(const log::Fields& fields);

  // Applies the level, the hook and the format (not the fields) to the
  // process-wide standard structured logger; returns the level's or the
  // format's error. Each call that gets past the level at "debug" adds one
  // more hook.
  Error ApplyToStandardLogger();

 private:
  Error setLevel(structlog::Logger& logger);
  void setDefaultLevel();
  void setHook(structlog::Logger& logger) const;
  Error setFormat(structlog::Logger& logger);
  void setDefaultFormat();
  Result<log::Fields> setFields(const log::Fields& given) const;
};

template <class Table>
std::string getKeysFromMap(const Table& table) {
  std::string list = "[";
  for (const auto& entry : table) {
    if (list.size() > 1) list += ' ';
    if constexpr (requires { entry.first; }) {
      list += entry.first;
    } else {
      list += entry;
    }
  }
  list += ']';
  return list;
}

}  // namespace cliframe::log
