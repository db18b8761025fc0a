// Formatter: turns a record into the bytes of one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/record.hpp"

namespace cliframe::structlog {

class Formatter {
 public:
  Formatter();
  virtual ~Formatter() = default;
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // Unique to this formatter for the life of the process: what it
  // prepared carries it (PreparedFields::owner).
  std::uint64_t id() const { return id_; }

  // Works out once what this formatter can reuse for every record of an
  // entry with these fields; null when it has nothing to reuse. A record
  // carries what its entry's logger prepared, and Format uses it only when
  // it made it itself and the record has no fields of its own. Thread-safe.
  virtual std::shared_ptr<const PreparedFields> Prepare(const Fields& fields) const = 0;

  // Appends the line of record, ending in a newline, to *line. Returns an
  // error when the record cannot be written in this format; *line is then
  // unspecified. Safe to call from several threads at once.
  virtual Error Format(const Record& record, std::string* line) const = 0;

 protected:
  // Whether record carries fields this formatter prepared and has no
  // fields of its own, so that the prepared form is the whole story.
  bool usesPrepared(const Record& record) const {
    return record.prepared != nullptr && record.prepared->owner == id_ && record.extra.empty();
  }

 private:
  const std::uint64_t id_;
};

}  // namespace cliframe::structlog
