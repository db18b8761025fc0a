// Entry: a structured logger together with a set of fields. Writing on an
// entry makes a record of those fields and hands it to the logger; deriving
// makes a new entry and leaves this one as it was. An entry never changes
// after it is made, so one entry can be used from many threads at once.
#pragma once

#include <memory>
#include <source_location>
#include <string_view>
#include <utility>

#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/logger.hpp"
#include "cliframe/structlog/record.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::structlog {

class Entry {
 public:
  // An entry on logger (not null) carrying fields. The logger's formatter
  // prepares the fields here, once: set the formatter before making
  // entries (an entry made before keeps working, only slower).
  explicit Entry(std::shared_ptr<Logger> logger, Fields fields = {});

  // A new entry on the same logger with this entry's fields and then
  // fields; a given field replaces one of the same name.
  Entry WithFields(const Fields& fields) const;

  const std::shared_ptr<Logger>& logger() const { return logger_; }
  const Fields& fields() const { return *fields_; }

  // Whether the logger writes records at level; one atomic load.
  bool Enabled(Level level) const { return logger_->IsLevelEnabled(level); }

  // Writes a record at level with message, called from caller, with the
  // record's own fields extra on top of the entry's. Does not test the
  // level (see Enabled). Failures are reported by the logger, not
  // returned. Thread-safe.
  void Log(Level level, std::string_view message, std::source_location caller = std::source_location(),
           RecordFields extra = {}) const {
    Record record(*fields_, std::move(extra), logger_->Now(), level, message, caller);
    record.prepared = prepared_.get();
    logger_->Write(record);
  }

 private:
  std::shared_ptr<Logger> logger_;
  std::shared_ptr<const Fields> fields_;
  std::shared_ptr<const PreparedFields> prepared_;  // by the logger's formatter, for fields_
};

}  // namespace cliframe::structlog
