/*
 * Keeps a record's own fields sorted by name and unique, which the binary searches here and the
 * merge in ForEachField rely on. Shared fields are only read, as a fallback.
 */
#include "cliframe/structlog/record.hpp"

#include <algorithm>

namespace cliframe::structlog {

namespace {

bool nameBefore(const std::pair<std::string, Value>& field, std::string_view name) { return field.first < name; }

}  // namespace

Record::Record(const Fields& fields, RecordFields extra, TimePoint time, Level level, std::string_view message,
               std::source_location caller)
    : fields(&fields), time(time), level(level), message(message), caller(caller) {
  // extra here is the parameter, while Set fills the member of that name. Going through Set sorts
  // the fields and lets the last duplicate win: a=1, a=2 leaves a=2.
  for (auto& [name, value] : extra) Set(std::move(name), std::move(value));
}

void Record::Set(std::string name, Value value) {
  auto it = std::lower_bound(extra.begin(), extra.end(), std::string_view(name), nameBefore);
  if (it != extra.end() && it->first == name) {
    it->second = std::move(value);
  } else {
    extra.emplace(it, std::move(name), std::move(value));
  }
}

const Value* Record::Find(std::string_view name) const {
  auto it = std::lower_bound(extra.begin(), extra.end(), name, nameBefore);
  // The pointer is good only until the next Set, which may move the fields.
  if (it != extra.end() && it->first == name) return &it->second;
  auto shared = fields->find(name);
  return shared == fields->end() ? nullptr : &shared->second;
}

}  // namespace cliframe::structlog
