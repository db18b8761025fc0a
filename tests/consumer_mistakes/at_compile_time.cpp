// Mistakes that do not compile: built with one of MISTAKE_* defined, this
// file must fail with the message that says how to mend it.
#include <cstdint>
#include <optional>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

#if defined(MISTAKE_NO_DECLARATION)
// Inherits cli::Command's declaration: it would be read as the base.
struct listCommand : cli::Command {
  std::string Filter;
  Error Execute(const std::vector<std::string>&) override { return {}; }
};
#elif defined(MISTAKE_EXECUTE_SIGNATURE)
// Hides the base's Execute instead of overriding it: it would never run.
struct listCommand : cli::PlainCommand {
  static Declaration declaration() { return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list")")); }
  Error Execute(std::vector<std::string> args);
};
#elif defined(MISTAKE_NO_CONTEXT_COMMANDER)
// Has ExecuteContext without being a ContextCommander: it would never run.
struct listCommand : cli::Command {
  static Declaration declaration() { return Declare<listCommand>(Embed<cli::Command>(R"(name:"list")")); }
  Error ExecuteContext(std::stop_token done, const std::vector<std::string>& args);
};
#elif defined(MISTAKE_MEMBER_GROUP)
// An option group held as a member rather than embedded as a base class.
struct listCommand : cli::PlainCommand {
  cli::LogOptions Log;
  static Declaration declaration() {
    return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list")"),
                                Embed<cli::LogOptions>(R"(group:"Log Options")"));
  }
};
#elif defined(MISTAKE_OPTIONAL_FIELD)
// An option on a std::optional, which no source can fill.
struct listCommand : cli::PlainCommand {
  std::optional<int64_t> Limit;
  static Declaration declaration() {
    return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list")"),
                                Field("Limit", &listCommand::Limit, R"(long:"limit")"));
  }
};
#elif defined(MISTAKE_CLASS_FIELD)
// An option on a class type without a declaration of its own.
struct range {
  int64_t from = 0, to = 0;
};
struct listCommand : cli::PlainCommand {
  range Range;
  static Declaration declaration() {
    return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list")"),
                                Field("Range", &listCommand::Range, R"(long:"range")"));
  }
};
#else
// The same command without a mistake, which compiles.
struct listCommand : cli::PlainCommand {
  static Declaration declaration() { return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list")")); }
  Error Execute(const std::vector<std::string>&) override { return {}; }
};
#endif

int main(int argc, char** argv) {
  cli::App app = cli::New("mistakes", "", "", "commands with mistakes");
  static listCommand list;
  app.AddCommand(&list);
  app.RunMain(argc, argv);
}
