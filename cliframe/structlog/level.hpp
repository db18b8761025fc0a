// Levels of the structured logger, most severe first, with the texts each
// line format writes for them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cliframe::structlog {

// A record's severity. A logger set to a level writes records of that level
// and of every more severe one; a smaller value is more severe.
enum class Level : std::uint8_t { Panic, Fatal, Error, Warning, Info, Debug };

// Every level, most severe first.
inline constexpr std::array<Level, 6> kAllLevels = {Level::Panic, Level::Fatal, Level::Error,
                                                    Level::Warning, Level::Info, Level::Debug};

// The level's name in the name=value layout and in JSON: "panic", "fatal",
// "error", "warning", "info", "debug".
constexpr std::string_view LevelName(Level level) {
  constexpr std::array<std::string_view, 6> kNames = {"panic", "fatal", "error", "warning", "info", "debug"};
  return kNames[static_cast<int>(level)];
}

// The terminal layout's label: the label word in upper case, right-aligned
// in five characters (" WARN", " INFO", "ERROR", ...).
constexpr std::string_view LevelLabel(Level level) {
  constexpr std::array<std::string_view, 6> kLabels = {"PANIC", "FATAL", "ERROR", " WARN", " INFO", "DEBUG"};
  return kLabels[static_cast<int>(level)];
}

// The SGR colour code of the label and the field names in the terminal
// layout: red for panic, fatal and error, yellow for warning, green for
// info, blue for debug.
constexpr int LevelColor(Level level) {
  constexpr std::array<int, 6> kColors = {31, 31, 31, 33, 32, 34};
  return kColors[static_cast<int>(level)];
}

}  // namespace cliframe::structlog
