/*
 * Implements the case-blind field lookups, where Set and Add leave at least one value under each
 * name they touch, so presence in the map means having a value.
 */
#include "cliframe/http/header.hpp"

namespace cliframe::http {

void Header::Set(std::string_view name, std::string_view value) {
  auto it = fields_.find(name);
  if (it == fields_.end()) it = fields_.emplace(std::string(name), std::vector<std::string>()).first;
  // Drops all earlier values but leaves the key as first spelled.
  it->second.assign(1, std::string(value));
}

void Header::Add(std::string_view name, std::string_view value) {
  auto it = fields_.find(name);
  if (it == fields_.end()) it = fields_.emplace(std::string(name), std::vector<std::string>()).first;
  it->second.emplace_back(value);
}

void Header::Del(std::string_view name) {
  auto it = fields_.find(name);
  if (it != fields_.end()) fields_.erase(it);
}

std::string Header::Get(std::string_view name) const {
  auto it = fields_.find(name);
  // front() needs a non-empty list, which Set and Add ensure.
  return it == fields_.end() ? std::string() : it->second.front();
}

std::vector<std::string> Header::Values(std::string_view name) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? std::vector<std::string>() : it->second;
}

bool Header::Has(std::string_view name) const { return fields_.find(name) != fields_.end(); }

}  // namespace cliframe::http
