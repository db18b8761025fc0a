/*
 * Builds the error for a missing or unknown command word from the sorted names of the selected
 * command's sub-commands, suggesting the nearest name when it is close enough and listing the
 * choices otherwise.
 */
#include "cliframe/flags/internal/command_word.hpp"

#include <algorithm>

#include "cliframe/base/text.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
Error CommandWordError(const Command& selected, const std::vector<std::string>& plainWords) {
  std::vector<std::string> names;
  for (const Command* command : selected.SortedCommands()) names.push_back(command->Name());

  if (plainWords.empty()) {
    std::string message = names.size() == 1 ? "Please specify the " + names.front() + " command"
                                            : "Please specify one command of: " + JoinList(names, "or");
    return CommandLineFailure(ErrorKind::CommandRequired, message);
  }

  // Only the first word stood in the command position; later ones are ignored.
  const std::string& word = plainWords.front();
  std::string message = "Unknown command " + Ticked(word);
  const std::string* closest = nullptr;
  size_t best = 0;
  for (const std::string& name : names) {
    size_t distance = EditDistance(word, name);
    // The strict comparison keeps the earlier name on a tie. The pointer refers into names, which
    // must not change from here on.
    if (closest == nullptr || distance < best) closest = &name, best = distance;
  }
  size_t length = closest ? CharCount(*closest) : 0;
  // "slep" against "sleep" gives 1 / 5 = 0.2 and is suggested. The length test avoids dividing by
  // zero for an empty name.
  if (length > 0 && float(best) / float(length) < 0.5f) {
    message += ", did you mean " + Ticked(*closest) + "?";
  } else if (names.size() == 1) {
    message += ". You should use the " + names.front() + " command";
  } else {
    message += ". Please specify one command of: " + JoinList(names, "or");
  }
  return CommandLineFailure(ErrorKind::UnknownCommand, message);
}

}  // namespace cliframe::flags::internal
