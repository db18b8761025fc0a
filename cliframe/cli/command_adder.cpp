#include "cliframe/cli/command_adder.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "cliframe/base/text.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/flags/option.hpp"

namespace cliframe::cli::internal {
namespace {

constexpr std::span<const std::string_view> kKnownNames[] = {kCommandAttributeNames, flags::kOptionAttributeNames,
                                                              envconfig::kLoaderAttributeNames};

// The known attribute name closest to name.
std::string_view nearestKnownName(std::string_view name) {
  std::string_view nearest;
  size_t best = SIZE_MAX;
  for (std::span<const std::string_view> names : kKnownNames) {
    for (std::string_view known : names) {
      size_t distance = EditDistance(name, known);
      if (distance < best) best = distance, nearest = known;
    }
  }
  return nearest;
}

bool isKnownName(std::string_view name) {
  for (std::span<const std::string_view> names : kKnownNames) {
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
  }
  return false;
}

}  // namespace

void checkAttributeNames(const Declaration& record) {
  for (const Member& member : record.members) {
    // The names of the pairs the lenient read takes, seen in place: this
    // runs for every member of every registered command.
    AttributeScanner pairs(member.attributes);
    while (pairs.Next()) {
      std::string_view name = pairs.Name();
      if (isKnownName(name)) continue;
      throw RegistrationError("unknown attribute `" + std::string(name) + "' of field `" + member.name + "' in `" +
                              record.name + "', did you mean `" + std::string(nearestKnownName(name)) + "'?");
    }
    if (member.record != nullptr) checkAttributeNames(*member.record());
  }
}

bool isPlainCommandField(const Member& member) {
  if (!member.embedded) return false;
  const Declaration* embedded = member.record ? member.record() : nullptr;
  if (embedded == &DeclarationOf<PlainCommand>()) return true;
  if (embedded == nullptr) {
    throw RegistrationError("embedded field `" + member.name + "' of type " + member.typeName +
                            " is not a record and cannot be searched for PlainCommand");
  }
  for (const Member& inner : embedded->members) {
    if (isPlainCommandField(inner)) return true;
  }
  return false;
}

const Member& getPlainCommandField(const Declaration& record) {
  for (const Member& member : record.members) {
    if (isPlainCommandField(member)) return member;
  }
  throw RegistrationError("PlainCommand not found");
}

}  // namespace cliframe::cli::internal
