// Option and Group: the options a command's record declares, as the parser
// keeps them, with the state of the current parse.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/base/declaration.hpp"

namespace cliframe::flags {

// The attribute names the parser reads on the members of a record: the
// option attributes, and those of a record member that make a group.
inline constexpr std::string_view kOptionAttributeNames[] = {
    "long", "short", "description", "default", "choice", "env", "required", "group", "namespace", "env-namespace",
};

// One option: its names, help texts, value sources and the field it fills.
struct Option {
  std::string longName;               // with its groups' namespaces; empty when none
  std::string shortName;              // one character; empty when none
  std::string description;            // empty when none
  std::string env;                    // with its groups' environment namespaces; empty when none
  std::vector<std::string> defaults;  // in order; `default:""` gives one empty value
  std::vector<std::string> choices;   // in order; empty when any value goes
  bool required = false;
  bool help = false;                 // the built-in help action (no field)
  FieldKind kind = FieldKind::Bool;  // Bool, Int, String or Duration: the syntax of its values
  std::string typeName;              // named in conversion messages: "int", "string", "duration", ...
  void* field = nullptr;             // the field values go to; null for the help action
  const FieldOps* ops = nullptr;     // the only way values are written into field

  // State of the current parse, reset when a parse starts.
  bool setOnCommandLine = false;  // given on the command line: environment and defaults are skipped
  bool hasValue = false;          // some source gave a value that was applied
  std::string defaultText;        // what help shows as the default

  // Whether the option is followed by a value: everything but booleans and
  // the help action.
  bool TakesValue() const { return !help && kind != FieldKind::Bool; }

  // The option as messages and help write it: "--long", "-s" or "-s, --long".
  std::string DisplayName() const;
};

// Options under one title, with the sub-groups in declaration order.
struct Group {
  std::string title;
  bool help = false;  // the built-in help group
  std::vector<std::unique_ptr<Option>> options;
  std::vector<std::unique_ptr<Group>> groups;
};

// The built-in help group: "Help Options" holding -h, --help.
std::unique_ptr<Group> MakeHelpGroup();

}  // namespace cliframe::flags
