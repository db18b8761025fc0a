/*
 * Builds the written name of an option and the built-in help group.
 */
#include "cliframe/flags/option.hpp"

namespace cliframe::flags {

std::string Option::DisplayName() const {
  std::string out;
  // Names h and help give "-h, --help"; with neither name the result is empty.
  if (!shortName.empty()) {
    out = '-';
    out += shortName;
  }
  if (!longName.empty()) {
    if (!out.empty()) out += ", ";
    out += "--" + longName;
  }
  return out;
}

std::unique_ptr<Group> MakeHelpGroup() {
  auto option = std::make_unique<Option>();
  option->longName = "help";
  option->shortName = 'h';
  option->description = "Show this help message";
  // field and ops stay null, so code that writes values must skip this option.
  option->help = true;
  auto group = std::make_unique<Group>();
  group->title = "Help Options";
  group->help = true;
  group->options.push_back(std::move(option));
  return group;
}

}  // namespace cliframe::flags
