// JSONFormatter: the "json" line format, one compact JSON object per line:
//   {"level":"info","msg":"started","port":80,"time":"2019-03-01T10:20:30Z"}
// Members are the record's fields plus "time", "msg" and "level", sorted by
// name, also inside nested objects. A field of the record named "time",
// "msg" or "level" moves to "fields.time", "fields.msg" or "fields.level";
// an error field is written as its message.
#pragma once

#include <memory>
#include <string>

#include "cliframe/base/error.hpp"
#include "cliframe/structlog/formatter.hpp"
#include "cliframe/structlog/logger_io.hpp"
#include "cliframe/structlog/record.hpp"
#include "cliframe/structlog/timestamp.hpp"

namespace cliframe::structlog {

class JSONFormatter final : public Formatter {
 public:
  // Times in the zone offset describes.
  explicit JSONFormatter(ZoneOffset offset = LocalOffset);

  // Encodes the members of fields once, for every record of an entry.
  std::shared_ptr<const PreparedFields> Prepare(const Fields& fields) const override;

  // Appends the line of record. Fails with "Failed to marshal fields to
  // JSON, " and the encoder's error for a value JSON cannot hold (a NaN or
  // infinite double). Thread-safe.
  Error Format(const Record& record, std::string* line) const override;

 private:
  Timestamp timestamp_;
};

}  // namespace cliframe::structlog
