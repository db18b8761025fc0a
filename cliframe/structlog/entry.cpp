/*
 * Makes entries by fixing their fields and having the logger prepare them once; deriving an entry
 * merges the fields and prepares again.
 */
#include "cliframe/structlog/entry.hpp"

#include <utility>

namespace cliframe::structlog {

// prepared_ is declared last and so initialised last: it reads logger_ and fields_.
Entry::Entry(std::shared_ptr<Logger> logger, Fields fields)
    : logger_(std::move(logger)),
      fields_(std::make_shared<const Fields>(std::move(fields))),
      prepared_(logger_->Prepare(*fields_)) {}

Entry Entry::WithFields(const Fields& fields) const {
  Fields merged = *fields_;
  for (const auto& [name, value] : fields) merged.insert_or_assign(name, value);
  return Entry(logger_, std::move(merged));
}

}  // namespace cliframe::structlog
