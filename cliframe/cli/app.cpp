/*
 * Builds the program object and drives a run. Parsing selects an entry, and the parser calls back
 * into the handler installed by the constructor, which looks up the entry's object in the executor
 * table, initialises it and executes it. The command's error comes back through the parse result,
 * so Run tells it from a parser error by type. Commands must therefore be registered before the
 * run that selects them.
 */
#include "cliframe/cli/app.hpp"

#include <cstdlib>

#include "cliframe/base/standard_descriptors.hpp"
#include "cliframe/cli/context.hpp"
#include "cliframe/cli/internal/failure_log.hpp"
#include "cliframe/cli/internal/registration_exit.hpp"
#include "cliframe/cli/version_command.hpp"
#include "cliframe/flags/error.hpp"
#include "cliframe/runtime/process_args.hpp"

namespace cliframe::cli {

App New(std::string name, std::string version, std::string build, std::string description, flags::ParserIo io) {
  // First, before anything of ours opens a descriptor: a listening socket
  // or a profile file must never become standard output or error.
  OpenClosedStandardDescriptors();
  internal::LogFailures();
  // App can be neither copied nor moved, so it is built directly in the caller's variable; the
  // `this` captured by the constructor stays valid.
  return App(std::move(name), std::move(version), std::move(build), std::move(description), std::move(io));
}

App::App(std::string name, std::string version, std::string build, std::string description, flags::ParserIo io)
    : io_(io), parser_(name, std::move(io)) {
  internal::EndStartUpOnRegistrationError();
  parser_.Root().SetLongDescription(std::move(description));
  parser_.SetCommandHandler([this](flags::Command& selected, const std::vector<std::string>& args) {
    auto found = executors_.find(&selected);
    // Only an entry added to the parser directly, bypassing AddCommand, has no object.
    if (found == executors_.end()) return NewError("command `" + selected.Name() + "' was not registered with AddCommand");
    return commandHandler(*found->second, selected.Record(), args);
  });
  // The executor table keeps a plain pointer to this command, so the App owns it.
  version_ = std::make_unique<VersionCommand>();
  version_->Name = std::move(name);
  version_->Version = std::move(version);
  version_->Build = std::move(build);
  // Read from the member, because the parameter io was moved into the parser.
  version_->out = io_.out;
  AddCommand(version_.get());
}

App::~App() = default;

Error App::Run(const std::vector<std::string>& args) {
  Error result;
  try {
    runtime::SetProcessArgs(args);
    std::vector<std::string> words;
    // An empty list has no invocation name to skip, and begin() + 1 would pass its end.
    if (!args.empty()) words.assign(args.begin() + 1, args.end());
    result = parser_.Parse(words).error();
  } catch (...) {
    callDefer();
    throw;
  }
  if (result.As<flags::CommandLineError>() != nullptr) {
    if (flags::IsKind(result, flags::ErrorKind::Help)) {
      // Cleared so that RunMain does not exit with status 1 after a help request.
      result = Error();
    } else {
      io_.err(parser_.Help());
    }
  }
  callDefer();
  return result;
}

void App::RunMain(int argc, const char* const* argv) {
  if (Run(std::vector<std::string>(argv, argv + argc))) std::exit(1);
}

void App::Defer(DeferFunc f) { deferFuncs_.push_back(std::move(f)); }

void App::callDefer() {
  // Three entries are visited as 2, 1, 0; an empty list ends at once, without the unsigned index
  // wrapping into the body.
  for (size_t i = deferFuncs_.size(); i-- > 0;) {
    // Copied: a deferred function may append, which can move the list.
    DeferFunc f = deferFuncs_[i];
    if (f) f();
  }
}

Error App::commandHandler(Executor& command, RecordRef record, const std::vector<std::string>& args) {
  if (auto* initializer = dynamic_cast<Initializer*>(&command)) {
    if (Error err = initializer->Init(*this)) return err;
  } else if (record.object != nullptr) {
    if (Error err = initEmbedded(*record.declaration, record.object)) return err;
  }
  if (auto* contextCommander = dynamic_cast<ContextCommander*>(&command)) {
    return executeContextCommander(*contextCommander, args);
  }
  return command.Execute(args);
}

Error App::initEmbedded(const Declaration& declaration, void* object) {
  for (const Member& member : declaration.members) {
    if (!member.embedded || !member.address) continue;
    // Member addresses are relative to the record holding them, so the recursion passes this
    // pointer on as the next object.
    void* embedded = member.address(object);
    if (member.ops != nullptr && member.ops->init != nullptr) {
      InitContext context(*this);
      if (Error err = member.ops->init(embedded, context)) return err;
    } else if (member.record != nullptr) {
      if (Error err = initEmbedded(*member.record(), embedded)) return err;
    }
  }
  return {};
}

}  // namespace cliframe::cli
