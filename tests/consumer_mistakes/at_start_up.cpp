// mistakes: a program whose commands carry the mistakes that only
// registration can see. `mistakes <case>` registers the command of that case
// after a good one; each ends start-up with one line and exit status 2.
#include <cstdio>
#include <cstring>
#include <functional>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

// A boolean that starts true is fine with a variable that can say "false".
struct goodCommand : cli::PlainCommand {
  bool Color = true;
  static Declaration declaration() {
    return Declare<goodCommand>(Embed<cli::PlainCommand>(R"(name:"good")"),
                                Field("Color", &goodCommand::Color, R"(long:"color" env:"MISTAKES_COLOR")"));
  }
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

// Names no command line can give.
struct namesCommand : cli::PlainCommand {
  std::string Dashed, Blank, Equals, ShortBlank, ShortEquals, ShortDash;
  static Declaration declaration() {
    return Declare<namesCommand>(Embed<cli::PlainCommand>(R"(name:"names")"),
                                 Field("Dashed", &namesCommand::Dashed, R"(long:"--name")"),
                                 Field("Blank", &namesCommand::Blank, R"(long:"dry run")"),
                                 Field("Equals", &namesCommand::Equals, R"(long:"a=b")"),
                                 Field("ShortBlank", &namesCommand::ShortBlank, R"(short:" ")"),
                                 Field("ShortEquals", &namesCommand::ShortEquals, R"(short:"=")"),
                                 Field("ShortDash", &namesCommand::ShortDash, R"(short:"-")"));
  }
};

// A command word with a blank in it.
struct spacedCommand : cli::PlainCommand {
  static Declaration declaration() { return Declare<spacedCommand>(Embed<cli::PlainCommand>(R"(name:"db migrate")")); }
};

// One field under two options.
struct twiceCommand : cli::PlainCommand {
  int64_t Steps = 0;
  static Declaration declaration() {
    return Declare<twiceCommand>(Embed<cli::PlainCommand>(R"(name:"twice")"),
                                 Field("Steps", &twiceCommand::Steps, R"(long:"steps")"),
                                 Field("Count", &twiceCommand::Steps, R"(long:"count")"));
  }
};

// A boolean that starts true and that nothing could turn off.
struct loudCommand : cli::PlainCommand {
  bool Loud = true;
  static Declaration declaration() {
    return Declare<loudCommand>(Embed<cli::PlainCommand>(R"(name:"loud")"),
                                Field("Loud", &loudCommand::Loud, R"(long:"loud")"));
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
  static zoneCommand zone;
  static namesCommand names;
  static spacedCommand spaced;
  static twiceCommand twice;
  static loudCommand loud;
  const char* which = argc > 1 ? argv[1] : "";
  if (std::strcmp(which, "names") == 0) app.AddCommand(&names);
  if (std::strcmp(which, "spaced") == 0) app.AddCommand(&spaced);
  if (std::strcmp(which, "twice") == 0) app.AddCommand(&twice);
  if (std::strcmp(which, "loud") == 0) app.AddCommand(&loud);
  if (std::strcmp(which, "typo") == 0) app.AddCommand(&typo);
  if (std::strcmp(which, "defaults") == 0) app.AddCommand(&defaults);
  if (std::strcmp(which, "no-declaration") == 0) app.AddCommand(&zone);
  if (std::strcmp(which, "sub-command") == 0) goodAdder.AddCommand(&typo);
  app.RunMain(argc, argv);
}
