// mistakes: a program whose commands carry the mistakes that only
// registration can see. `mistakes <case>` registers the command of that case
// after a good one; each ends start-up with one line and exit status 2.
#include <cstdio>
#include <cstring>
#include <functional>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

struct goodCommand : cli::PlainCommand {
  static Declaration declaration() { return Declare<goodCommand>(Embed<cli::PlainCommand>(R"(name:"good")")); }
  Error Execute(const std::vector<std::string>&) override { return {}; }
};

// Two misspelt attributes and a field no option can hold, in one record.
struct typoCommand : cli::Command {
  std::string Name;
  double Ratio = 0;
  static Declaration declaration() {
    return Declare<typoCommand>(Embed<cli::Command>(R"(name:"typo")"),
                                Field("Name", &typoCommand::Name, R"(lnog:"name" descripton:"who")"),
                                Field("Ratio", &typoCommand::Ratio, R"(long:"ratio")"));
  }
};

// Defaults that no parse could keep.
struct defaultsCommand : cli::PlainCommand {
  std::string Format;
  int64_t Count = 0;
  static Declaration declaration() {
    return Declare<defaultsCommand>(
        Embed<cli::PlainCommand>(R"(name:"defaults")"),
        Field("Format", &defaultsCommand::Format, R"(long:"format" choice:"text" choice:"json" default:"xml")"),
        Field("Count", &defaultsCommand::Count, R"(long:"count" default:"ten")"));
  }
};

// No name attribute.
struct unnamedCommand : cli::PlainCommand {
  static Declaration declaration() {
    return Declare<unnamedCommand>(Embed<cli::PlainCommand>(R"(short-description:"has no name")"));
  }
};

// A base of the program's own, and a command on it without a declaration.
struct regionBase : cli::Command {
  std::string Region;
  static Declaration declaration() {
    return Declare<regionBase>(Embed<cli::Command>(R"(name:"region")"),
                               Field("Region", &regionBase::Region, R"(long:"region")"));
  }
};
struct zoneCommand : regionBase {
  std::string Zone;
};

int main(int argc, char** argv) {
  cli::App app = cli::New("mistakes", "", "", "commands with mistakes");
  static goodCommand good;
  cli::CommandAdder goodAdder = app.AddCommand(&good);
  static typoCommand typo;
  static defaultsCommand defaults;
  static unnamedCommand unnamed;
  static zoneCommand zone;
  const char* which = argc > 1 ? argv[1] : "";
  if (std::strcmp(which, "typo") == 0) app.AddCommand(&typo);
  if (std::strcmp(which, "defaults") == 0) app.AddCommand(&defaults);
  if (std::strcmp(which, "unnamed") == 0) app.AddCommand(&unnamed);
  if (std::strcmp(which, "no-declaration") == 0) app.AddCommand(&zone);
  if (std::strcmp(which, "sub-command") == 0) goodAdder.AddCommand(&typo);
  app.RunMain(argc, argv);
}
