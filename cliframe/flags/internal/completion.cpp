#include "cliframe/flags/internal/completion.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "cliframe/flags/internal/scanner.hpp"
#include "cliframe/flags/internal/text.hpp"

namespace cliframe::flags::internal {
namespace {

struct Candidate {
  std::string name;
  std::string description;
  bool operator<(const Candidate& other) const { return name < other.name; }
};

// The option whose value is the word after the option word: one that
// takes a value and has none attached; null when the next word is no value.
Option* optionTakingNext(std::string_view word, const std::vector<Command*>& chain) {
  if (FormOf(word) == WordForm::Long) {
    std::string_view body = word.substr(2);
    if (body.find('=') != std::string_view::npos) return nullptr;
    Option* option = FindLongInForce(chain, body);
    return option != nullptr && option->TakesValue() ? option : nullptr;
  }
  std::string_view body = word.substr(1);
  size_t firstLength = FirstCharLength(body);
  std::string_view rest = body.substr(firstLength);
  if (!rest.empty() && rest[0] == '=') return nullptr;
  Option* first = FindShortInForce(chain, body.substr(0, firstLength));
  if (first != nullptr && first->TakesValue()) return rest.empty() ? first : nullptr;
  std::string_view last;
  while (!body.empty()) {
    last = body.substr(0, FirstCharLength(body));
    body.remove_prefix(last.size());
  }
  Option* option = FindShortInForce(chain, last);
  return option != nullptr && option->TakesValue() ? option : nullptr;
}

// A value being typed into the word itself: "--name=value", "-n=value" or
// "-nvalue" of an option that takes a value.
struct AttachedValue {
  Option* option;
  std::string_view head;   // the word up to the value: "--name=", "-n=", "-n"
  std::string_view typed;  // the value typed so far
};

std::optional<AttachedValue> attachedValue(std::string_view word, const std::vector<Command*>& chain) {
  WordForm form = FormOf(word);
  if (form == WordForm::Long) {
    size_t eq = word.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    Option* option = FindLongInForce(chain, word.substr(2, eq - 2));
    if (option == nullptr || !option->TakesValue()) return std::nullopt;
    return AttachedValue{option, word.substr(0, eq + 1), word.substr(eq + 1)};
  }
  if (form != WordForm::Short) return std::nullopt;
  size_t headLength = 1 + FirstCharLength(word.substr(1));
  if (headLength == word.size()) return std::nullopt;  // the option's name alone
  Option* option = FindShortInForce(chain, word.substr(1, headLength - 1));
  if (option == nullptr || !option->TakesValue()) return std::nullopt;
  if (word[headLength] == '=') ++headLength;
  return AttachedValue{option, word.substr(0, headLength), word.substr(headLength)};
}

// The choices of option that start with typed, each after head.
void addChoices(const Option& option, std::string_view head, std::string_view typed, std::set<Candidate>* out) {
  for (const std::string& choice : option.choices) {
    if (choice.compare(0, typed.size(), typed) == 0) out->insert({std::string(head) + choice, {}});
  }
}

void addOptions(const std::vector<Command*>& chain, std::string_view prefix, std::set<Candidate>* out) {
  std::set<std::string> taken;  // names claimed by a deeper command
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->ForEachOption([&](Option& option) {
      for (auto [dashes, bare] : {std::pair{"-", &option.shortName}, std::pair{"--", &option.longName}}) {
        if (bare->empty()) continue;
        std::string name = dashes;
        name += *bare;
        if (!taken.insert(name).second) continue;
        if (name.compare(0, prefix.size(), prefix) == 0) out->insert({name, option.description});
      }
    });
  }
}

}  // namespace

std::string CompletionText(Command& root, const std::vector<std::string>& args, bool verbose) {
  std::vector<Command*> chain{&root};
  bool plainSeen = false;
  const Option* lastIsValueOf = nullptr;  // the option the last word is the value of
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return {};
    if (FormOf(word) != WordForm::Plain) {
      if (const Option* option = optionTakingNext(word, chain)) {
        if (i + 2 == args.size()) lastIsValueOf = option;
        ++i;
      }
      continue;
    }
    Command* sub = plainSeen ? nullptr : chain.back()->FindCommand(word);
    if (sub != nullptr) {
      chain.push_back(sub);
    } else {
      plainSeen = true;
    }
  }

  std::string_view last = args.empty() ? std::string_view() : std::string_view(args.back());
  std::set<Candidate> candidates;
  if (lastIsValueOf != nullptr && !lastIsValueOf->choices.empty()) {
    addChoices(*lastIsValueOf, {}, last, &candidates);
  } else if (auto attached = attachedValue(last, chain); attached && !attached->option->choices.empty()) {
    addChoices(*attached->option, attached->head, attached->typed, &candidates);
  } else if (!last.empty() && last[0] == '-') {
    addOptions(chain, last, &candidates);
  } else if (!plainSeen) {
    // Latest first: of two commands with one name, the word selects the later.
    const auto& subs = chain.back()->Commands();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      const Command& sub = **it;
      if (sub.Name().compare(0, last.size(), last) == 0) candidates.insert({sub.Name(), sub.ShortDescription()});
    }
  }

  size_t longest = 0;
  for (const Candidate& c : candidates) longest = std::max(longest, CharCount(c.name));
  bool described = verbose && candidates.size() > 1;
  std::string out;
  for (const Candidate& c : candidates) {
    out += c.name;
    if (described && !c.description.empty()) {
      out.append(longest - CharCount(c.name), ' ');
      out += "  # " + c.description;
    }
    out += '\n';
  }
  return out;
}

}  // namespace cliframe::flags::internal
