// App: the one object a program built on cliframe creates.
//
//   int main(int argc, char** argv) {
//     cli::App app = cli::New("basic", version, build, "my basic command");
//     static greetCommand greet;
//     app.AddCommand(&greet);
//     app.RunMain(argc, argv);
//   }
//
// The App owns the command-line parser, the request multiplexer of the
// profiling endpoints and the functions deferred to the end of the run. It
// is used from one thread and is neither copied nor moved: the parser calls
// back into it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cliframe/base/error.hpp"
#include "cliframe/cli/command_adder.hpp"
#include "cliframe/cli/contracts.hpp"
#include "cliframe/flags/parser.hpp"
#include "cliframe/http/serve_mux.hpp"

namespace cliframe::cli {

// A function run when Run ends. An empty one is skipped.
using DeferFunc = std::function<void()>;

struct VersionCommand;

class App {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // The command-line parser.
  flags::Parser& Parser() { return parser_; }
  // The multiplexer that the profiling server serves; empty until profiling
  // registers its routes.
  http::ServeMux& DebugServeMux() { return *debugServeMux_; }
  // The same multiplexer, for a server that keeps serving it after the App
  // is gone (while the process exits).
  std::shared_ptr<http::ServeMux> SharedDebugServeMux() const { return debugServeMux_; }

  // Registers a command at the top level; see CommandAdder::AddCommand.
  template <class T, class... Setup>
  CommandAdder AddCommand(T&& value, Setup&&... setups) {
    return CommandAdder(&parser_.Root(), &executors_)
        .AddCommand(std::forward<T>(value), std::forward<Setup>(setups)...);
  }

  // Makes an environment value that its option refuses (outside the
  // choices, or not of the field's type) a command-line error, as the same
  // value on the command line is: the run stops with "environment variable
  // `NAME': " and the option's message, then the help, and exit status 1.
  // Without it such a value is dropped and the field keeps its type's zero
  // value. Only the options of the selected commands are held to it.
  void StrictEnvironment() { parser_.SetStrictEnvironment(true); }

  // Parses args (the program's invocation name first, then its arguments),
  // then initialises and runs the selected command. Returns no error after
  // success or a help request, else the error, which the parser has already
  // printed; after a command-line error other than the help request the help
  // follows on standard error. The deferred functions run on every way out,
  // an exception included (which then goes on outward).
  Error Run(const std::vector<std::string>& args);

  // Runs with the process's arguments and ends the process with status 1
  // after an error, printing nothing more; returns after success.
  void RunMain(int argc, const char* const* argv);

  // Appends f to the functions run when Run ends, last registered first.
  void Defer(DeferFunc f);

 private:
  friend App New(std::string, std::string, std::string, std::string, flags::ParserIo);
  App(std::string name, std::string version, std::string build, std::string description, flags::ParserIo io);

  // Runs the deferred functions from the last to the first; functions added
  // meanwhile do not run, and the list is kept.
  void callDefer();
  // Initialises the command the parser selected, whose record is record,
  // then runs it. A command that is an Initializer gets its Init and
  // nothing else; any other gets initEmbedded. A failed Init is returned
  // and nothing runs. A ContextCommander runs through
  // executeContextCommander, any other command through Execute.
  Error commandHandler(Executor& command, RecordRef record, const std::vector<std::string>& args);
  // Runs Init of each record embedded in object that has one (an
  // `Error Init(App&)` of its own, as LogOptions has), in declaration
  // order, looking into an embedded record without one for records that
  // have one; stops at the first failure and returns it.
  Error initEmbedded(const Declaration& declaration, void* object);

  flags::ParserIo io_;
  flags::Parser parser_;
  std::shared_ptr<http::ServeMux> debugServeMux_ = std::make_shared<http::ServeMux>();
  std::vector<DeferFunc> deferFuncs_;
  internal::ExecutorTable executors_;
  std::unique_ptr<VersionCommand> version_;
};

// Creates an App whose program is called name in help, with description as
// the root's long description, and registers the `version` command, which
// prints name, version and build. io gives the process's streams and
// environment; tests pass their own. Call it first in main: it points a
// closed standard descriptor at /dev/null, and makes an exception that
// escapes code on a framework thread one error record of the default
// logger (cli/internal/failure_log.hpp).
App New(std::string name, std::string version, std::string build, std::string description,
        flags::ParserIo io = flags::ParserIo::Standard());

}  // namespace cliframe::cli
