/*
 * Runs one parse as a fixed series of steps over the command tree: reset, completion, scan,
 * fallbacks, required check, handler. The order matters, since the scan marks what the command
 * line gave, the fallbacks fill only unmarked options, and the required check reads the marks both
 * leave. The first step that fails ends the parse, and its error goes out through print. The
 * selected chain is shared by the scan, the strict rule, the required check and the help text, and
 * outlives the parse.
 */
#include "cliframe/flags/parser.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "cliframe/base/terminal.hpp"
#include "cliframe/flags/help.hpp"
#include "cliframe/flags/internal/command_word.hpp"
#include "cliframe/flags/internal/completion.hpp"
#include "cliframe/flags/internal/scanner.hpp"
#include "cliframe/flags/internal/text.hpp"
#include "cliframe/flags/internal/value.hpp"

namespace cliframe::flags {

ParserIo ParserIo::Standard() {
  return ParserIo{StandardOutput(), StandardError(), ProcessEnvironment(), [] { return TerminalWidth(STDIN_FILENO); },
                  [](int status) { std::exit(status); }};
}

Parser::Parser(std::string programName, ParserIo io)
    : io_(std::move(io)), root_(new Command(std::move(programName), "", "", RecordRef{}, nullptr)) {
  // Help() and Selected() work before the first parse because the chain already holds the root.
  selected_.push_back(root_.get());
}

std::string Parser::Help() const {
  std::vector<const Command*> chain(selected_.begin(), selected_.end());
  return HelpText(chain, io_.terminalWidth ? io_.terminalWidth() : 0);
}

void Parser::prepare(Command& command) {
  command.addHelpGroup();
  command.ForEachOption([](Option& option) {
    option.setOnCommandLine = false;
    option.hasValue = false;
    // Taken before the scan because DefaultText may read the field's current value; help met after
    // an option has written its field would otherwise show the new value as the default.
    option.defaultText = internal::DefaultText(option);
  });
  for (const auto& sub : command.Commands()) prepare(*sub);
}

Error Parser::fallBack(Command& command) {
  bool strict = strictEnvironment_ && std::find(selected_.begin(), selected_.end(), &command) != selected_.end();
  Error refused;
  command.ForEachOption([&](Option& option) {
    if (option.help || option.setOnCommandLine) return;
    std::optional<std::string> fromEnvironment;
    if (!option.env.empty() && io_.environment) fromEnvironment = io_.environment(option.env);
    std::vector<std::string> single;
    if (fromEnvironment) single.push_back(std::move(*fromEnvironment));
    // A variable that is set, even to an empty text, replaces the declared defaults altogether;
    // they don't step in when its value is refused.
    const std::vector<std::string>& values = fromEnvironment ? single : option.defaults;
    if (values.empty()) return;
    // ApplyValue leaves the field as it was on failure, so the zero value has to be in place
    // first. Options without a source returned above and keep their field's value.
    internal::ResetValue(option);
    // A value from the environment or a default that does not fit is
    // dropped without a word, the field keeping its zero value, unless the
    // strict rule makes it an error.
    for (const std::string& value : values) {
      Error err = internal::ApplyValue(option, value);
      if (err && strict && fromEnvironment && !refused) {
        refused = CommandLineFailure(err.As<CommandLineError>()->kind(),
                                     "environment variable " + internal::Ticked(option.env) + ": " + err.message());
      }
    }
  });
  // The walk goes on after a refusal so that the other records are still filled; an error of this
  // command comes before those of its sub-commands.
  for (const auto& sub : command.Commands()) {
    if (Error err = fallBack(*sub); err && !refused) refused = std::move(err);
  }
  return refused;
}

Error Parser::checkRequired() const {
  std::vector<std::string> missing;
  for (const Command* command : selected_) {
    command->ForEachOption([&missing](Option& option) {
      if (option.required && !option.hasValue) missing.push_back(internal::Ticked(option.DisplayName()));
    });
  }
  if (missing.empty()) return {};
  std::sort(missing.begin(), missing.end());
  if (missing.size() == 1) {
    return CommandLineFailure(ErrorKind::Required, "the required flag " + missing.front() + " was not specified");
  }
  return CommandLineFailure(ErrorKind::Required,
                            "the required flags " + internal::JoinList(missing, "and") + " were not specified");
}

Error Parser::print(Error err) const {
  if (!err) return err;
  if (IsKind(err, ErrorKind::Help)) {
    if (io_.out) io_.out(err.message() + "\n");
  } else if (io_.err) {
    io_.err(err.message() + "\n");
  }
  return err;
}

Result<std::vector<std::string>> Parser::Parse(const std::vector<std::string>& args) {
  selected_.assign(1, root_.get());
  prepare(*root_);

  std::optional<std::string> completion;
  if (io_.environment) completion = io_.environment(kCompletionVariable);
  if (completion && !completion->empty()) {
    std::string candidates = internal::CompletionText(*root_, args, *completion == "verbose");
    if (!candidates.empty() && io_.out) io_.out(candidates);
    if (io_.exit) io_.exit(0);
    return std::vector<std::string>();
  }

  std::vector<std::string> plainWords;
  std::function<std::string()> helpText = [this] { return Help(); };
  if (Error err = internal::Scan(args, &selected_, &plainWords, helpText)) return print(err);
  if (Error err = fallBack(*root_)) return print(err);
  if (Error err = checkRequired()) return print(err);
  Command& selected = *selected_.back();
  // Comes after the required check, so a missing required option is reported before a missing
  // command word.
  if (!selected.Commands().empty()) {
    return print(internal::CommandWordError(selected, plainWords));
  }
  if (handler_) {
    if (Error err = handler_(selected, plainWords)) return print(err);
  }
  return plainWords;
}

}  // namespace cliframe::flags
