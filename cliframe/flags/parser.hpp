// Parser: the command line of a program with sub-commands.
//
//   Parser parser("basic");
//   parser.Root().SetLongDescription("my basic command");
//   parser.Root().AddCommand("sleep", "sleeps forever", "...", &sleepRecord);
//   parser.SetCommandHandler([](Command& selected, const std::vector<std::string>& args) { ... });
//   Result<std::vector<std::string>> rest = parser.Parse({"sleep", "--duration", "2s"});
//
// A parse selects commands by their words, fills the option fields of the
// records from the command line, else from their environment variables,
// else from their defaults, and calls the handler with the selected
// command. It prints every error it ends with. The built-in help option
// (-h, --help) is given to every command, "--" ends the options, unknown
// options are errors, options may follow plain words, and a command with
// sub-commands needs one of them. Not thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/base/environment.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/base/output.hpp"
#include "cliframe/base/result.hpp"
#include "cliframe/flags/command.hpp"
#include "cliframe/flags/error.hpp"

namespace cliframe::flags {

// The environment variable that switches a parse to completion mode when
// set to a non-empty text; "verbose" adds descriptions.
inline constexpr std::string_view kCompletionVariable = "CLIFRAME_COMPLETION";

// The process facts a parser uses; Standard() wires the real ones.
struct ParserIo {
  Writer out;                          // standard output, one whole text per call
  Writer err;                          // standard error, one whole text per call
  EnvLookup environment;               // the environment
  std::function<int()> terminalWidth;  // columns of the terminal on standard input, 0 when unknown
  std::function<void(int)> exit;       // ends the process (completion mode)

  // Standard output and error, getenv, the width of standard input and std::exit.
  static ParserIo Standard();
};

class Parser {
 public:
  // A parser whose root command is called programName (the first word of
  // every usage line).
  explicit Parser(std::string programName, ParserIo io = ParserIo::Standard());
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The root command: register commands on it; its long description is
  // shown when no command is selected.
  Command& Root() { return *root_; }

  // Called with the selected command and the plain words after a parse
  // without errors; its error becomes the parse's error.
  using Handler = std::function<Error(Command& selected, const std::vector<std::string>& args)>;
  void SetCommandHandler(Handler handler) { handler_ = std::move(handler); }

  // Parses args (without the program name); returns the plain words, or
  // the error: a CommandLineError, or the handler's error unchanged. Prints
  // every error before returning: one of kind Help as its message and a
  // newline to io.out, any other as its text and a newline to io.err, each
  // in one write. In completion mode prints the candidates to io.out, calls
  // io.exit(0) and returns no words if that returns.
  Result<std::vector<std::string>> Parse(const std::vector<std::string>& args);

  // Makes an environment value that fails its option's choices or
  // conversion a command-line error, when the option belongs to one of the
  // selected commands: "environment variable `NAME': " and the message the
  // same value gets on the command line, of that same kind. By default such
  // a value is dropped without a word and the field keeps its type's zero
  // value, which is also what happens to the options of the commands not
  // selected.
  void SetStrictEnvironment(bool strict) { strictEnvironment_ = strict; }

  // The help text for the commands selected in the last parse (the root
  // before any), at the width of the terminal (80 when unknown).
  std::string Help() const;

  // The commands selected in the last parse: the root, then each command
  // word taken.
  const std::vector<Command*>& Selected() const { return selected_; }

 private:
  // Resets the state of every option and gives every command its help group.
  void prepare(Command& command);
  // Fills every option of command and its sub-commands that the command
  // line left alone from its environment variable or defaults. Returns the
  // first refused environment value of a selected command's option under
  // the strict rule, after filling the rest; none otherwise.
  Error fallBack(Command& command);
  // The Required error for the selected commands' required options that
  // got no value; none when all got one.
  Error checkRequired() const;
  Error print(Error err) const;

  ParserIo io_;
  std::unique_ptr<Command> root_;
  Handler handler_;
  std::vector<Command*> selected_;
  bool strictEnvironment_ = false;
};

}  // namespace cliframe::flags
