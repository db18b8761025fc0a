// Record: one log record on its way to a line.
//
// A record is made for each logging call that passes its logger's level.
// It points at the fields of the entry it came from, which it never
// changes, and carries fields of its own (set by the logging call or by a
// hook) that replace shared ones of the same name. Since every record owns
// what hooks write, concurrent records through one entry never touch the
// same memory, and each line shows its own values.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/structlog/logger_io.hpp"
#include "cliframe/structlog/level.hpp"
#include "cliframe/structlog/value.hpp"

namespace cliframe::structlog {

// Fields that belong to one record, kept in ascending name order.
using RecordFields = std::vector<std::pair<std::string, Value>>;

// What a formatter worked out once for an entry's fields (which never
// change) so that it need not redo it for every record; see
// Formatter::Prepare. Each formatter knows its own kind.
class PreparedFields {
 public:
  explicit PreparedFields(std::uint64_t owner) : owner(owner) {}
  virtual ~PreparedFields() = default;

  const std::uint64_t owner;  // the id of the formatter that made it
};

struct Record {
  // Builds a record for fields (shared, read only) with the record's own
  // fields extra, which need not be sorted.
  Record(const Fields& fields, RecordFields extra, TimePoint time, Level level, std::string_view message,
         std::source_location caller);

  // Sets a field of this record only, replacing any earlier value of that
  // name, shared or not.
  void Set(std::string name, Value value);

  // The value a line shows for name, or null when there is none.
  const Value* Find(std::string_view name) const;

  // Calls f(name, value) for every field the line shows, in ascending byte
  // order of the names: the shared fields merged with the record's own.
  template <class F>
  void ForEachField(F&& f) const {
    auto shared = fields->begin();
    auto own = extra.begin();
    while (shared != fields->end() || own != extra.end()) {
      if (own == extra.end() || (shared != fields->end() && shared->first < own->first)) {
        f(std::string_view(shared->first), shared->second);
        ++shared;
        continue;
      }
      if (shared != fields->end() && shared->first == own->first) ++shared;
      f(std::string_view(own->first), own->second);
      ++own;
    }
  }

  const Fields* fields;      // the entry's fields
  const PreparedFields* prepared = nullptr;  // made for *fields by some formatter, or null
  RecordFields extra;        // this record's own fields
  TimePoint time;            // when the logging call was made
  Level level;
  std::string_view message;  // valid for the duration of the write
  std::source_location caller;  // the logging call site; empty when unknown
};

}  // namespace cliframe::structlog
