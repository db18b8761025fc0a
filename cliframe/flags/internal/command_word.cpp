#include "cliframe/flags/internal/command_word.hpp"

#include <algorithm>

#include "cliframe/base/text.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
namespace {

// The characters of text as numbers; a byte that starts no UTF-8 sequence
// gets a value of its own above every code point.
std::vector<char32_t> chars(std::string_view text) {
  std::vector<char32_t> out;
  while (!text.empty()) {
    char32_t cp;
    size_t n = DecodeUtf8(text, &cp);
    if (n == 0) {
      cp = 0x110000 + static_cast<unsigned char>(text[0]);
      n = 1;
    }
    out.push_back(cp);
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<char32_t> x = chars(a), y = chars(b);
  std::vector<size_t> previous(y.size() + 1), current(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      size_t substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[y.size()];
}

Error CommandWordError(const Command& selected, const std::vector<std::string>& plainWords) {
  std::vector<std::string> names;
  for (const Command* command : selected.SortedCommands()) names.push_back(command->Name());

  if (plainWords.empty()) {
    std::string message = names.size() == 1 ? "Please specify the " + names.front() + " command"
                                            : "Please specify one command of: " + JoinList(names, "or");
    return CommandLineFailure(ErrorKind::CommandRequired, message);
  }

  const std::string& word = plainWords.front();
  std::string message = "Unknown command " + Ticked(word);
  const std::string* closest = nullptr;
  size_t best = 0;
  for (const std::string& name : names) {
    size_t distance = EditDistance(word, name);
    if (closest == nullptr || distance < best) closest = &name, best = distance;
  }
  size_t length = closest ? CharCount(*closest) : 0;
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
