#include "cliframe/flags/internal/declaration_reader.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>

#include "cliframe/base/attributes.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"
#include "cliframe/flags/internal/value.hpp"

namespace cliframe::flags::internal {
namespace {

constexpr std::string_view kNamespaceSeparator = ".";
constexpr std::string_view kEnvNamespaceSeparator = "_";

// The namespaces of the groups around a member, each with its separator.
struct Prefixes {
  std::string longName;
  std::string env;
};

// Which option took each name first, across the whole command. The keys
// are the options' own names, which stay put: every option is held by
// pointer and not renamed once read.
using NameMap = std::unordered_map<std::string_view, const Option*>;
struct NameIndex {
  NameMap longNames;
  NameMap shortNames;
};

class Reader {
 public:
  Reader() {
    // Every command gets the help option when parsing starts; an option
    // that takes one of its names is refused now rather than hidden then.
    const Option& help = *helpGroup_->options.front();
    index_.longNames[help.longName] = &help;
    index_.shortNames[help.shortName] = &help;
  }

  // Reads every member, keeping each member's fault and going on, so that
  // a declaration's faults are all reported at once.
  void read(const Declaration& declaration, void* object, Group* group, const Prefixes& prefixes) {
    for (const Member& member : declaration.members) {
      if (member.nonPublic) continue;
      if (!member.address || (member.kind == FieldKind::Record && member.record == nullptr)) {
        faults_.push_back(attributesError(declaration, member, "the member cannot be reached"));
        continue;
      }
      Attributes attributes("");
      if (Error err = Attributes::Parse(member.attributes, &attributes)) {
        faults_.push_back(attributesError(declaration, member, err.message()));
        continue;
      }
      if (member.kind == FieldKind::Record) {
        readRecord(member, attributes, object, group, prefixes);
      } else if (Error err = listedOnce(declaration, member, object)) {
        faults_.push_back(std::move(err));
      } else if (Error err = readField(declaration, member, attributes, object, group, prefixes)) {
        faults_.push_back(std::move(err));
      }
    }
  }

  // No error when every member read well; the one fault; or, for several,
  // one error of the first fault's kind whose message joins all of theirs
  // with "; ".
  Error result() const {
    if (faults_.size() <= 1) return faults_.empty() ? Error() : faults_.front();
    std::vector<std::string> messages;
    for (const Error& fault : faults_) messages.push_back(fault.message());
    return CommandLineFailure(faults_.front().As<CommandLineError>()->kind(), Join(messages, "; "));
  }

 private:
  static Error attributesError(const Declaration& declaration, const Member& member, const std::string& fault) {
    return CommandLineFailure(
        ErrorKind::InvalidAttributes, "invalid attributes of field `" + member.name + "' in `" + declaration.name + "': " + fault);
  }

  // The refusal of a field that an earlier entry of the declarations
  // already listed: two entries would write one member.
  Error listedOnce(const Declaration& declaration, const Member& member, void* object) {
    Listing listing{&declaration, &member};
    auto [it, first] = listed_.emplace(member.address(object), listing);
    if (first) return {};
    return CommandLineFailure(ErrorKind::DuplicatedFlag,
                              "field `" + member.name + "' in `" + declaration.name + "' is listed twice (also as `" +
                                  it->second.member->name + "' in `" + it->second.declaration->name +
                                  "'), so two entries would write one member: list each field once");
  }

  // The refusal of a long or short name that no command line can give.
  static std::string unusableName(const std::string& name, std::string_view which) {
    std::string shown = "`" + name + "'";
    if (name.starts_with('-')) {
      std::string bare = name.substr(std::min(name.find_first_not_of('-'), name.size()));
      if (which == "long") {
        return "long name " + shown + " is written with dashes, which the command line adds: write long:\"" + bare +
               "\"";
      }
      return "short name " + shown + " is a dash, and `--' ends the options: choose a letter";
    }
    if (name.find_first_of(" \t\n\r\v\f") != std::string::npos) {
      if (which == "long") {
        std::string dashed = name;
        std::replace_if(dashed.begin(), dashed.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }, '-');
        return "long name " + shown + " holds a blank, which no option on the command line can: write long:\"" +
               dashed + "\"";
      }
      return "short name " + shown + " is a blank, which no option on the command line can hold: choose a letter";
    }
    if (name.find('=') != std::string::npos) {
      if (which == "long") {
        return "long name " + shown + " holds `=', which ends the name on the command line (--name=value): choose a "
               "name without it";
      }
      return "short name " + shown + " is `=', which stands between a short name and its value (-n=value): choose a "
             "letter";
    }
    return {};
  }

  void readRecord(const Member& member, const Attributes& attributes, void* object, Group* group,
                  const Prefixes& prefixes) {
    Prefixes inner = prefixes;
    if (std::string ns = attributes.Get("namespace"); !ns.empty()) {
      inner.longName += ns + std::string(kNamespaceSeparator);
    }
    if (std::string ns = attributes.Get("env-namespace"); !ns.empty()) {
      inner.env += ns + std::string(kEnvNamespaceSeparator);
    }
    void* innerObject = member.address(object);
    const Declaration& declaration = *member.record();
    std::string title = attributes.Get("group");
    if (title.empty()) return read(declaration, innerObject, group, inner);
    auto sub = std::make_unique<Group>();
    sub->title = std::move(title);
    Group* target = sub.get();
    group->groups.push_back(std::move(sub));
    return read(declaration, innerObject, target, inner);
  }

  Error readField(const Declaration& declaration, const Member& member, const Attributes& attributes, void* object,
                  Group* group, const Prefixes& prefixes) {
    std::string longName = attributes.Get("long");
    std::string shortName = attributes.Get("short");
    if (longName.empty() && shortName.empty()) return {};  // not an option
    if (CharCount(shortName) > 1) {
      return CommandLineFailure(ErrorKind::ShortNameTooLong,
                                "short names can only be 1 character long, not `" + shortName + "'");
    }
    for (const auto& [name, which] : {std::pair{&longName, "long"}, std::pair{&shortName, "short"}}) {
      if (std::string fault = unusableName(*name, which); !fault.empty()) {
        return attributesError(declaration, member, fault);
      }
    }
    auto option = std::make_unique<Option>();
    option->longName = longName.empty() ? std::string() : prefixes.longName + longName;
    option->shortName = std::move(shortName);
    option->description = attributes.Get("description");
    std::string env = attributes.Get("env");
    option->env = env.empty() ? std::string() : prefixes.env + env;
    option->defaults = attributes.GetAll("default");
    option->choices = attributes.GetAll("choice");
    option->required = isRequired(attributes);
    option->kind = member.kind;
    option->typeName = member.typeName;
    option->field = member.address(object);
    option->ops = member.ops;

    // What each syntax needs of the field's operations.
    const FieldOps* ops = member.ops;
    bool holdable = ops != nullptr && ops->reset != nullptr && ops->show != nullptr &&
                    ((member.kind == FieldKind::Bool && ops->setBool) ||
                     ((member.kind == FieldKind::Int || member.kind == FieldKind::Duration) && ops->setInt) ||
                     (member.kind == FieldKind::String && ops->setText));
    if (!holdable) {
      return attributesError(declaration, member, "an option cannot be of type `" + CppTypeNameOf(member) + "'");
    }
    if (member.kind == FieldKind::Bool && attributes.Has("default")) {
      return CommandLineFailure(ErrorKind::BooleanDefault,
                                "boolean flag `" + boolName(*option) +
                                    "' may not have default values, they always default to `false' and can only be "
                                    "turned on");
    }
    if (member.kind == FieldKind::Bool && option->env.empty() && ops->show(option->field) == "true") {
      return attributesError(declaration, member,
                             "boolean option `" + option->DisplayName() +
                                 "' starts true and has no env: the command line can only turn a boolean on, so "
                                 "nothing could turn it off; start the field false and name the option for that "
                                 "(such as --quiet), or give it an env:\"...\" variable, where \"false\" turns it off");
    }
    if (Error err = checkDefaults(declaration, member, *option)) return err;
    // Both names are checked before either is claimed: a refused option is
    // not added, and the reading goes on to report the faults after it.
    if (Error err = clash(index_.longNames, option->longName, *option, "long")) return err;
    if (Error err = clash(index_.shortNames, option->shortName, *option, "short")) return err;
    if (!option->longName.empty()) index_.longNames.emplace(option->longName, option.get());
    if (!option->shortName.empty()) index_.shortNames.emplace(option->shortName, option.get());
    group->options.push_back(std::move(option));
    return {};
  }

  // A default that the option would drop at every parse can only be a
  // mistake: one outside the choices, or one its field's type cannot hold.
  static Error checkDefaults(const Declaration& declaration, const Member& member, const Option& option) {
    const std::vector<std::string>& choices = option.choices;
    for (const std::string& value : option.defaults) {
      if (!choices.empty() && std::find(choices.begin(), choices.end(), value) == choices.end()) {
        return attributesError(declaration, member,
                               "default `" + value + "' is not one of the choices " + JoinList(choices, "or"));
      }
      if (std::string failure = ConversionFailure(option, value, member.bits); !failure.empty()) {
        return attributesError(declaration, member,
                               "default `" + value + "' does not convert to `" + CppTypeNameOf(member) + "': " + failure);
      }
    }
    return {};
  }

  // The refusal of option's name when another option uses it already,
  // naming the later option first and the earlier one second.
  static Error clash(const NameMap& names, std::string_view name, const Option& option, std::string_view which) {
    if (name.empty()) return {};
    auto it = names.find(name);
    if (it == names.end()) return {};
    return CommandLineFailure(ErrorKind::DuplicatedFlag, "option `" + option.DisplayName() + "' uses the same " +
                                                             std::string(which) + " name as option `" +
                                                             it->second->DisplayName() + "'");
  }

  // A `required` attribute makes the option required unless its value is
  // empty, "0", "false" or "no".
  static bool isRequired(const Attributes& attributes) {
    std::string value = attributes.Get("required");
    return !(value.empty() || value == "0" || value == "false" || value == "no");
  }

  // "-s/long", "-s" or "long": how the boolean-default message names it.
  static std::string boolName(const Option& option) {
    std::string out;
    if (!option.shortName.empty()) {
      out = '-';
      out += option.shortName;
    }
    if (!option.longName.empty()) {
      if (!out.empty()) out += "/";
      out += option.longName;
    }
    return out;
  }

  // Where each field read so far was listed, by the field's address (no
  // two fields of a record share one: records are read through their own
  // entries, never as fields).
  struct Listing {
    const Declaration* declaration;
    const Member* member;
  };

  std::unique_ptr<Group> helpGroup_ = MakeHelpGroup();
  NameIndex index_;
  std::unordered_map<const void*, Listing> listed_;
  std::vector<Error> faults_;
};

}  // namespace

Error ReadOptions(RecordRef record, Group* main) {
  Reader reader;
  reader.read(*record.declaration, record.object, main, Prefixes{});
  return reader.result();
}

}  // namespace cliframe::flags::internal
