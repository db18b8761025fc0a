#include "cliframe/flags/internal/completion.hpp"

#include <algorithm>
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

// Whether the option word takes the word after it as its value.
bool consumesNext(std::string_view word, const std::vector<Command*>& chain) {
  if (FormOf(word) == WordForm::Long) {
    std::string_view body = word.substr(2);
    if (body.find('=') != std::string_view::npos) return false;
    Option* option = FindLongInForce(chain, body);
    return option != nullptr && option->TakesValue();
  }
  std::string_view body = word.substr(1);
  size_t firstLength = FirstCharLength(body);
  std::string_view rest = body.substr(firstLength);
  if (!rest.empty() && rest[0] == '=') return false;
  Option* first = FindShortInForce(chain, body.substr(0, firstLength));
  if (first != nullptr && first->TakesValue()) return rest.empty();
  std::string_view last;
  while (!body.empty()) {
    last = body.substr(0, FirstCharLength(body));
    body.remove_prefix(last.size());
  }
  Option* option = FindShortInForce(chain, last);
  return option != nullptr && option->TakesValue();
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
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return {};
    if (FormOf(word) != WordForm::Plain) {
      if (consumesNext(word, chain)) ++i;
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
  if (!last.empty() && last[0] == '-') {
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
