/*
 * Turns the call site held by a record into a short "directory/file:line" text and sets it as a
 * field. Fire asks caller for the position, which shortens the path first and then tests it
 * against skipnames.
 */
#include "cliframe/log/filename.hpp"

#include <fmt/printf.h>

#include <algorithm>

namespace cliframe::log {

// Inside the initialisers, levels means the parameter, which is moved from only when it is not
// empty.
filenameHook::filenameHook(std::vector<structlog::Level> levels)
    : levels(levels.empty() ? std::vector<structlog::Level>(structlog::kAllLevels.begin(), structlog::kAllLevels.end())
                            : std::move(levels)),
      formatter([](std::string_view path, int line) { return fmt::sprintf("%s:%d", path, line); }) {}

Error filenameHook::Fire(structlog::Record& record) {
  auto [path, line] = caller(record);
  record.Set(field, formatter(path, line));
  return Error();
}

std::pair<std::string_view, int> filenameHook::caller(const structlog::Record& record) const {
  std::string_view path = record.caller.file_name();
  if (path.empty() || record.caller.line() == 0) return {"???", 0};
  std::string_view reduced = basename(path);
  // Needs the reduced path: "/work/main/cliframe/log/default.cpp" matches "log/" only as
  // "log/default.cpp".
  if (hasPrefix(reduced, skipnames)) return {"???", 0};
  return {reduced, int(record.caller.line())};
}

std::shared_ptr<filenameHook> newFilenameHook(std::vector<structlog::Level> levels) {
  return std::make_shared<filenameHook>(std::move(levels));
}

std::string_view basename(std::string_view path) {
  std::size_t last = path.rfind('/');
  // For "/s", last - 1 would wrap around and the search would find the same slash again, giving
  // "s".
  if (last == std::string_view::npos || last == 0) return path;
  std::size_t second = path.rfind('/', last - 1);
  if (second == std::string_view::npos) return path;
  return path.substr(second + 1);
}

bool hasPrefix(std::string_view text, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [text](const std::string& p) { return text.starts_with(p); });
}

}  // namespace cliframe::log
