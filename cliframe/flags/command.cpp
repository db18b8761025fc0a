/*
 * Builds the entries of the command tree and answers lookups in them. Registration reads a
 * record's declaration into a new entry, indexes its options by name and only then links it to its
 * parent, so a faulty declaration leaves the parent as it was. The lookups read those indexes and
 * give null for an unknown name.
 */
#include "cliframe/flags/command.hpp"

#include "cliframe/base/stable_order.hpp"
#include "cliframe/flags/internal/declaration_reader.hpp"

namespace cliframe::flags {
namespace {

void forEachIn(const Group& group, const std::function<void(Option&)>& fn) {
  for (const auto& option : group.options) fn(*option);
  for (const auto& sub : group.groups) forEachIn(*sub, fn);
}

}  // namespace

// Reads into a throwaway group, so the checks of registration run while no command changes.
Error CheckOptions(RecordRef record) {
  Group scratch;
  return internal::ReadOptions(record, &scratch);
}

Command::Command(std::string name, std::string shortDescription, std::string longDescription, RecordRef record,
                 Command* parent)
    : name_(std::move(name)),
      shortDescription_(std::move(shortDescription)),
      longDescription_(std::move(longDescription)),
      record_(record),
      parent_(parent) {}

std::vector<const Command*> Command::SortedCommands() const {
  // Sorts positions rather than the owning pointers, so commands_ keeps its registration order.
  std::vector<size_t> order =
      StableOrder(commands_, [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
  std::vector<const Command*> sorted;
  sorted.reserve(order.size());
  for (size_t i : order) sorted.push_back(commands_[i].get());
  return sorted;
}

Command* Command::FindCommand(std::string_view name) const {
  auto it = commandNames_.find(name);
  return it == commandNames_.end() ? nullptr : it->second;
}

Option* Command::FindLong(std::string_view name) const {
  auto it = longNames_.find(name);
  return it == longNames_.end() ? nullptr : it->second;
}

Option* Command::FindShort(std::string_view name) const {
  auto it = shortNames_.find(name);
  return it == shortNames_.end() ? nullptr : it->second;
}

void Command::ForEachOption(const std::function<void(Option&)>& fn) const { forEachIn(main_, fn); }

void Command::addHelpGroup() {
  if (hasHelpGroup_) return;
  main_.groups.push_back(MakeHelpGroup());
  index(*main_.groups.back());
  hasHelpGroup_ = true;
}

void Command::index(const Group& group) {
  forEachIn(group, [this, &group](Option& option) {
    // Tests the group passed to index, not the sub-group that holds the option, so help options
    // need a call of their own, as in addHelpGroup.
    if (!group.help) ownOptions_ = true;
    if (!option.longName.empty()) longNames_[option.longName] = &option;
    if (!option.shortName.empty()) shortNames_[option.shortName] = &option;
  });
}

namespace internal {

Result<Command*> AddRecordCommand(Command& parent, std::string name, std::string shortDescription,
                                  std::string longDescription, RecordRef record) {
  if (record.object == nullptr || record.declaration == nullptr) {
    throw std::invalid_argument("provided data is a null pointer to struct");
  }
  std::unique_ptr<Command> command(
      new Command(std::move(name), std::move(shortDescription), std::move(longDescription), record, &parent));
  if (Error err = ReadOptions(record, &command->main_)) return err;
  command->index(command->main_);
  // Taken before the move empties command. The key stored below views name_ inside the heap
  // object, which stays put when commands_ grows.
  Command* added = command.get();
  parent.commands_.push_back(std::move(command));
  // Replaces an earlier command of the same name in the index; that one stays in commands_.
  parent.commandNames_[added->name_] = added;
  return added;
}

}  // namespace internal
}  // namespace cliframe::flags
