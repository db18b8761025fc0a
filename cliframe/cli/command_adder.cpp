#include "cliframe/cli/command_adder.hpp"

namespace cliframe::cli::internal {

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
