/*
 * Reads the command line in one pass from left to right. FormOf sorts each word: option words are
 * looked up along the chain of selected commands and end in take, which applies them at once,
 * while plain words select a sub-command or are collected. The chain grows during the pass, so an
 * option is found only after the name of the command that has it. The first error ends the scan,
 * and options applied before it stay applied.
 */
#include "cliframe/flags/internal/scanner.hpp"

#include <optional>

#include "cliframe/base/text.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/flags/internal/text.hpp"
#include "cliframe/flags/internal/value.hpp"

namespace cliframe::flags::internal {

// The forms exclude each other, so the order of the tests does not matter. "-5" reads as Short
// here; take makes the exception for negative numbers.
WordForm FormOf(std::string_view word) {
  if (word.size() > 2 && word[0] == '-' && word[1] == '-' && word[2] != '-') return WordForm::Long;
  if (word.size() > 1 && word[0] == '-' && word[1] != '-') return WordForm::Short;
  return WordForm::Plain;
}

// Walking from the back lets a sub-command's option hide one of the same name in a command above
// it.
Option* FindLongInForce(const std::vector<Command*>& chain, std::string_view name) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (Option* option = (*it)->FindLong(name)) return option;
  }
  return nullptr;
}

Option* FindShortInForce(const std::vector<Command*>& chain, std::string_view name) {
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (Option* option = (*it)->FindShort(name)) return option;
  }
  return nullptr;
}

namespace {

Error unknownFlag(std::string_view name) {
  return CommandLineFailure(ErrorKind::UnknownFlag, "unknown flag `" + std::string(name) + "'");
}

// Only the first digit is looked at, so "-5s" and "-5x" both pass; the conversion of the value
// decides whether the rest is good.
bool isNegativeNumber(std::string_view word) {
  return word.size() > 1 && word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

// The state of one scan. It keeps references to the caller's arguments, lists and help function,
// so it must not outlive them. next_ is the index of the first unread word and is shared by run
// and take.
class Scanner {
 public:
  Scanner(const std::vector<std::string>& args, std::vector<Command*>* chain, std::vector<std::string>* plainWords,
          const std::function<std::string()>& helpText)
      : args_(args), chain_(*chain), plain_(*plainWords), helpText_(helpText) {}

  Error run() {
    for (next_ = 0; next_ < args_.size();) {
      // next_ moves on before the word is handled, so that take finds the following word at
      // args_[next_].
      const std::string& word = args_[next_++];
      if (word == "--") {
        // The words after "--" are copied unread, so they neither select commands nor set options;
        // the "--" itself is dropped.
        plain_.insert(plain_.end(), args_.begin() + std::ptrdiff_t(next_), args_.end());
        return {};
      }
      Error err;
      switch (FormOf(word)) {
        case WordForm::Long:
          err = longOption(std::string_view(word).substr(2));
          break;
        case WordForm::Short:
          err = shortOptions(std::string_view(word).substr(1));
          break;
        case WordForm::Plain:
          // The words after this one stay unread and no error is returned; the caller can tell
          // from the last command of the chain and the collected word.
          if (!plainWord(word)) return {};
          break;
      }
      if (err) return err;
    }
    return {};
  }

 private:
  // Takes a plain word; false when scanning stops at it.
  bool plainWord(const std::string& word) {
    Command* current = chain_.back();
    // Once a plain word has been collected, later ones are not looked up as commands.
    if (plain_.empty() && !current->Commands().empty()) {
      if (Command* sub = current->FindCommand(word)) {
        chain_.push_back(sub);
        return true;
      }
      plain_.push_back(word);
      return false;  // not a command where one is needed
    }
    plain_.push_back(word);
    return true;
  }

  // The split is at the first "=", so "name=a=b" gives the value "a=b". "name=" attaches an empty
  // value, which differs from attaching none.
  Error longOption(std::string_view body) {
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    Option* option = FindLongInForce(chain_, name);
    if (option == nullptr) return unknownFlag(name);
    std::optional<std::string_view> attached;
    if (eq != std::string_view::npos) attached = body.substr(eq + 1);
    return take(*option, attached, true);
  }

  Error shortOptions(std::string_view body) {
    size_t firstLength = FirstCharLength(body);
    std::string_view first = body.substr(0, firstLength);
    std::string_view rest = body.substr(firstLength);
    // Tested before the form below, which would otherwise take the "=" as part of the value:
    // "-f=j" means "j", not "=j".
    if (!rest.empty() && rest[0] == '=') {
      Option* option = FindShortInForce(chain_, first);
      if (option == nullptr) return unknownFlag(first);
      return take(*option, rest.substr(1), true);
    }
    // An unknown first name fails this test and is reported by the loop.
    if (Option* option = FindShortInForce(chain_, first); option != nullptr && option->TakesValue() && !rest.empty()) {
      return take(*option, rest, true);
    }
    // Grouped short options; only the last may take the next word.
    while (!body.empty()) {
      std::string_view name = body.substr(0, FirstCharLength(body));
      // The name is cut off before the call to take, so an empty body marks the last option. In
      // "-vfj", with v a boolean and f taking a value, v is applied and then f fails for want of
      // an argument.
      body.remove_prefix(name.size());
      Option* option = FindShortInForce(chain_, name);
      if (option == nullptr) return unknownFlag(name);
      if (Error err = take(*option, std::nullopt, body.empty())) return err;
    }
    return {};
  }

  // Applies option with its attached value, or with the next word when it
  // needs one and mayTakeNext.
  Error take(Option& option, std::optional<std::string_view> attached, bool mayTakeNext) {
    if (!option.TakesValue()) {
      // An empty attached value is refused too, as in "--verbose=".
      if (attached) {
        return CommandLineFailure(ErrorKind::NoArgumentForBool,
                                  "bool flag `" + option.DisplayName() + "' cannot have an argument");
      }
      // Help travels as an error, which ends the scan at once; the text is built only when it is
      // needed.
      if (option.help) return CommandLineFailure(ErrorKind::Help, helpText_());
      option.setOnCommandLine = true;
      SetTrue(option);
      return {};
    }
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (mayTakeNext && next_ < args_.size()) {
      const std::string& word = args_[next_];
      // FormOf calls "--" Plain, so without this test it would be taken as the value.
      if (word == "--") {
        return CommandLineFailure(ErrorKind::ExpectedArgument, "expected argument for flag `" + option.DisplayName() +
                                                                   "', but got double dash `--'");
      }
      bool numeric = option.kind == FieldKind::Int || option.kind == FieldKind::Duration;
      // A number option accepts "-5" as the next word, but a text option refuses it and needs the
      // attached form. A lone "-" is Plain and so a valid value.
      if (FormOf(word) != WordForm::Plain && !(numeric && isNegativeNumber(word))) {
        return CommandLineFailure(ErrorKind::ExpectedArgument, "expected argument for flag `" + option.DisplayName() +
                                                                   "', but got option `" + word + "'");
      }
      value = word;
      // Marks the value as read, so that run does not handle it again as a word.
      ++next_;
    } else {
      return CommandLineFailure(ErrorKind::ExpectedArgument,
                                "expected argument for flag `" + option.DisplayName() + "'");
    }
    // Declared outside the block because value may point into it until ApplyValue returns.
    std::string decoded;
    if (!value.empty() && value[0] == '"') {
      if (!Unquote(value, &decoded)) return MarshalError(option, "invalid syntax");
      value = decoded;
    }
    option.setOnCommandLine = true;
    return ApplyValue(option, value);
  }

  const std::vector<std::string>& args_;
  std::vector<Command*>& chain_;
  std::vector<std::string>& plain_;
  const std::function<std::string()>& helpText_;
  size_t next_ = 0;
};

}  // namespace

Error Scan(const std::vector<std::string>& args, std::vector<Command*>* chain, std::vector<std::string>* plainWords,
           const std::function<std::string()>& helpText) {
  return Scanner(args, chain, plainWords, helpText).run();
}

}  // namespace cliframe::flags::internal
