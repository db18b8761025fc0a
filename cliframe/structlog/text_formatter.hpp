// TextFormatter: the "text" line format. On a terminal it writes the
// coloured layout
//   [2019-03-01T10:20:30+01:00]  INFO [web]: started port=80
// (timestamp bright black, label in the level's colour, prefix cyan, field
// names in the level's colour, values never quoted); elsewhere the
// name=value layout
//   time="2019-03-01T10:20:30+01:00" level=info msg="[web] started" port=80
// in which texts with any character other than ASCII letters, digits, "-"
// and "." are put between double quotes. Fields appear in ascending byte
// order of their names in both layouts.
//
// Neither layout lets a text break its line or reach the terminal as a
// control sequence: in the message, the field names and the values, the
// control characters (C0, DEL, and C1 U+0080-U+009F, with a stray byte
// 0x80-0x9F) are written as escapes: \n, \r, \t, \x1b, \u009b... Every
// other character, a quote included, is written as it is.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/formatter.hpp"
#include "cliframe/structlog/logger_io.hpp"
#include "cliframe/structlog/record.hpp"
#include "cliframe/structlog/timestamp.hpp"

namespace cliframe::structlog {

class TextFormatter final : public Formatter {
 public:
  // Times in the zone offset describes; at the first record isTerminal is
  // asked whether the lines go to a terminal, and colorsOff whether the
  // terminal layout is written without colours.
  explicit TextFormatter(ZoneOffset offset = LocalOffset,
                         std::function<bool()> isTerminal = [] { return IsTerminal(STDERR_FILENO); },
                         std::function<bool()> colorsOff = NoColorRequested);

  // Renders the fields of the name=value layout once, for every record of
  // an entry.
  std::shared_ptr<const PreparedFields> Prepare(const Fields& fields) const override;

  // Appends the line of record; never fails. Thread-safe.
  Error Format(const Record& record, std::string* line) const override;

 private:
  bool onTerminal() const;
  void appendTerminal(const Record& record, std::string* line) const;
  void appendNameValue(const Record& record, std::string* line) const;

  Timestamp timestamp_;
  std::function<bool()> isTerminal_;
  std::function<bool()> colorsOff_;
  mutable std::once_flag decided_;
  mutable bool terminal_ = false;  // set once under decided_
  mutable bool colors_ = true;     // set once under decided_
};

}  // namespace cliframe::structlog
