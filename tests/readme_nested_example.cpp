// tasks: nested commands under a plain parent, an option group as a base
// class, options of every kind, a required option, environment variables.
#include <cstdio>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"
#include "cliframe/log/default.hpp"

using namespace cliframe;

// Options that several commands share: a record of its own, embedded in each
// as a base class, and shown in their help under the group's title.
struct outputOptions {
  std::string Format;
  bool Verbose = false;

  static Declaration declaration() {
    return Declare<outputOptions>(
        Field("Format", &outputOptions::Format,
              R"(long:"format" choice:"plain" choice:"csv" default:"plain" env:"TASKS_FORMAT" )"
              R"(description:"how to print")"),
        Field("Verbose", &outputOptions::Verbose, R"(long:"verbose" short:"v" description:"log what is done")"));
  }
};

// `tasks task ...`: a parent only, never run itself, so on the plain base.
struct taskCommand : cli::PlainCommand {
  static Declaration declaration() {
    return Declare<taskCommand>(Embed<cli::PlainCommand>(R"(name:"task" short-description:"works on tasks")"));
  }
};

// `tasks task add --title ...`: on the standard base, with the log options.
struct addCommand : cli::Command, outputOptions {
  std::string Title;
  int64_t Priority = 0;
  Duration Estimate{};

  static Declaration declaration() {
    return Declare<addCommand>(
        Embed<cli::Command>(R"(name:"add" short-description:"adds a task")"),
        Embed<outputOptions>(R"(group:"Output Options")"),
        Field("Title", &addCommand::Title, R"(long:"title" short:"t" required:"true" description:"what to do")"),
        Field("Priority", &addCommand::Priority,
              R"(long:"priority" choice:"1" choice:"2" choice:"3" default:"2" env:"TASKS_PRIORITY" )"
              R"(description:"1 is the most urgent")"),
        Field("Estimate", &addCommand::Estimate, R"(long:"estimate" default:"30m" description:"how long it takes")"));
  }

  Error Execute(const std::vector<std::string>& args) override {
    if (!args.empty()) return NewError("add takes no arguments");
    if (Verbose) log::Infof("adding %q, estimated %v", Title, Estimate);
    const char* layout = Format == "csv" ? "%s,%lld,%s\n" : "added %s (priority %lld, %s)\n";
    std::printf(layout, Title.c_str(), static_cast<long long>(Priority), FormatDuration(Estimate).c_str());
    return {};
  }
};

// `tasks task list`: on the plain base, so without log or profiler options.
struct listCommand : cli::PlainCommand, outputOptions {
  int64_t Limit = 0;

  static Declaration declaration() {
    return Declare<listCommand>(Embed<cli::PlainCommand>(R"(name:"list" short-description:"lists the tasks")"),
                                Embed<outputOptions>(R"(group:"Output Options")"),
                                Field("Limit", &listCommand::Limit, R"(long:"limit" description:"at most this many")"));
  }

  Error Execute(const std::vector<std::string>&) override {
    std::printf(Format == "csv" ? "title,priority,estimate\n" : "no tasks (limit %lld)\n",
                static_cast<long long>(Limit));
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("tasks", "1.0", "", "keeps a list of tasks");
  static taskCommand task;
  static addCommand add;
  static listCommand list;
  cli::CommandAdder tasks = app.AddCommand(&task);
  tasks.AddCommand(&add);
  tasks.AddCommand(&list);
  app.RunMain(argc, argv);
}
