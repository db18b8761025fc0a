#include "cliframe/cli/command_adder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <vector>

#include "cliframe/base/text.hpp"
#include "cliframe/base/type_name.hpp"
#include "cliframe/envconfig/envconfig.hpp"
#include "cliframe/flags/option.hpp"

namespace cliframe::cli {
namespace {

// Hints for the faults whose fixed texts do not say how to mend them.
struct Hint {
  std::string_view textStart;
  std::string_view hint;
};
constexpr Hint kHints[] = {
    {"expected struct or struct ptr", "register the address of a command record: AddCommand(&command)"},
    {"provided data is not a pointer to struct", "register the address of the record: AddCommand(&command)"},
    {"PlainCommand not found",
     "derive the record from cli::Command or cli::PlainCommand and list that base first in its declaration"},
};

}  // namespace

std::string RegistrationError::Line() const {
  std::string text = what();
  std::string line = program_ + ": cannot register command";
  if (!record_.empty()) line += " `" + record_ + "'";
  line += ": " + text;
  for (const Hint& hint : kHints) {
    if (text.starts_with(hint.textStart)) line += " (" + std::string(hint.hint) + ")";
  }
  return line;
}

namespace internal {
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

// A record whose declaration() is its base's: its fields would be read at
// the base's places, and the command named by the base's attributes.
std::string inheritedDeclaration(const std::type_info& type, const Declaration& inherited) {
  std::string name = cliframe::UnqualifiedName(type);
  return "`" + name + "' has no declaration of its own and would be read as `" + inherited.name +
         "': add `static Declaration declaration()` to `" + name + "', listing its bases and fields";
}

// Adds to faults every attribute name of record and the records it holds
// that no reader knows, and every record among them that would be read
// through a base's declaration.
void collectDeclarationFaults(const Declaration& record, std::vector<std::string>* faults) {
  for (const Member& member : record.members) {
    // The names of the pairs the lenient read takes, seen in place: this
    // runs for every member of every registered command.
    AttributeScanner pairs(member.attributes);
    while (pairs.Next()) {
      std::string_view name = pairs.Name();
      if (isKnownName(name)) continue;
      faults->push_back("unknown attribute `" + std::string(name) + "' of field `" + member.name + "' in `" +
                        record.name + "', did you mean `" + std::string(nearestKnownName(name)) + "'?");
    }
    if (member.record == nullptr) continue;
    const Declaration& inner = *member.record();
    if (member.type != nullptr && !DeclaresItself(inner, *member.type)) {
      faults->push_back(inheritedDeclaration(*member.type, inner));
    } else {
      collectDeclarationFaults(inner, faults);
    }
  }
}

std::string joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
  return text;
}

}  // namespace

Descriptor readDescriptor(const Declaration& record, const std::type_info& type, RecordRef object,
                          const std::string& program) {
  if (!DeclaresItself(record, type)) {
    // Nothing else of it can be read: its members are the base's.
    throw RegistrationError(inheritedDeclaration(type, record), program, cliframe::UnqualifiedName(type));
  }
  std::vector<std::string> faults;
  collectDeclarationFaults(record, &faults);
  Descriptor descriptor;
  try {
    const Member& field = getPlainCommandField(record);
    Attributes attributes(field.attributes);
    descriptor = {attributes.Get("name"), attributes.Get("short-description"), attributes.Get("long-description")};
    if (descriptor.name.find_first_of(" \t\n\r\v\f") != std::string::npos) {
      std::string dashed = descriptor.name;
      std::replace_if(dashed.begin(), dashed.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }, '-');
      faults.push_back("the command name `" + descriptor.name +
                       "' holds a blank, so no command line can select it: write it as one word, such as name:\"" +
                       dashed + "\", in the attributes of Embed<" + field.name + "> in the declaration of `" +
                       record.name + "'");
    }
  } catch (const RegistrationError& noMarker) {
    faults.push_back(noMarker.what());
  }
  if (faults.empty()) return descriptor;
  // Other faults found: the parser's refusals of the options join them, so
  // that one start-up shows them all.
  if (object.object != nullptr) {
    if (Error refused = flags::CheckOptions(object)) faults.push_back(refused.message());
  }
  throw RegistrationError(joined(faults), program, record.name);
}

bool isPlainCommandField(const Member& member) {
  if (!member.embedded) return false;
  const Declaration* embedded = member.record ? member.record() : nullptr;
  if (embedded == &DeclarationOf<PlainCommand>()) return true;
  if (embedded == nullptr) {
    throw RegistrationError("embedded field `" + member.name + "' of type " + CppTypeNameOf(member) +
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

}  // namespace internal

std::string CommandAdder::programName() const {
  const flags::Command* root = internalCommandAdder_;
  while (root->Parent() != nullptr) root = root->Parent();
  return root->Name();
}

}  // namespace cliframe::cli
