// Hook: code that runs for each record of chosen levels before the record
// is formatted, and may add fields to it.
#pragma once

#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/record.hpp"

namespace cliframe::structlog {

class Hook {
 public:
  virtual ~Hook() = default;

  // The levels whose records fire this hook. Asked once, when the hook is
  // added to a logger.
  virtual std::vector<Level> Levels() const = 0;

  // Runs for one record, with the logger's lock held; may set fields of
  // that record (Record::Set). It must not log through the logger that
  // fires it (or an entry on it): that would wait for the lock it holds. A
  // returned error is reported on the logger's report output and stops the
  // later hooks of this record; the record is written all the same.
  virtual Error Fire(Record& record) = 0;
};

}  // namespace cliframe::structlog
