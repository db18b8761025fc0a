// filenameHook: the source-location hook. At debug level the logger
// factory adds it to each structured logger; it puts the position of the
// call that asked for a record on that record, as the field "source":
// the last directory and the file name, a colon and the line, for
// example "signals/sleep.cpp:42".
//
// The position is the one the logging call captured at its call site
// (Format), so no stack is walked. A position inside the logging code
// itself (the facade in log/, the structured logger in structlog/) or an
// unknown one gives "???:0". The field is set on the record, never on the
// logger's shared fields, so concurrent records through one logger each
// carry their own caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/hook.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/record.hpp"

namespace cliframe::log {

class filenameHook final : public structlog::Hook {
 public:
  // A hook for levels; all six levels when levels is empty.
  explicit filenameHook(std::vector<structlog::Level> levels);

  // The levels given at construction.
  std::vector<structlog::Level> Levels() const override { return levels; }

  // Sets the record's field `field` to formatter(caller()); never fails.
  Error Fire(structlog::Record& record) override;

  // The hook is immutable after construction.
  const std::string field = "source";
  // Reduced paths that begin with one of these lie in the logging code:
  // the directories of the facade and of the structured logger. The
  // closing "/" makes each a whole directory name, so that a program's own
  // "logging/" or "login/" keeps its positions.
  const std::vector<std::string> skipnames = {"log/", "structlog/"};
  const std::vector<structlog::Level> levels;
  // Writes a position as "%s:%d".
  const std::function<std::string(std::string_view path, int line)> formatter;

 private:
  // The reduced path and line of the record's call site, or ("???", 0).
  std::pair<std::string_view, int> caller(const structlog::Record& record) const;
};

// A new filenameHook for levels (all six when none are given).
std::shared_ptr<filenameHook> newFilenameHook(std::vector<structlog::Level> levels = {});

// Keeps the last two parts of path, unlike POSIX basename: the last
// directory name and the file name, joined by "/" (the part after the
// second "/" from the end). A path with one "/" or none is returned whole.
std::string_view basename(std::string_view path);

// Whether text begins with one of prefixes, tried in order; false for no
// prefixes.
bool hasPrefix(std::string_view text, const std::vector<std::string>& prefixes);

}  // namespace cliframe::log
