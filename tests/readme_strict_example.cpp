// dbtool: an environment held to the strict rule. A variable that its
// option refuses stops the run, as the same value on the command line does.
#include <cstdio>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

struct migrateCommand : cli::PlainCommand {
  int64_t Steps = 0;
  bool DryRun = false;

  static Declaration declaration() {
    return Declare<migrateCommand>(
        Embed<cli::PlainCommand>(R"(name:"migrate" short-description:"migrates the database")"),
        Field("Steps", &migrateCommand::Steps, R"(long:"steps" env:"DBTOOL_STEPS" description:"how many, 0 for all")"),
        Field("DryRun", &migrateCommand::DryRun, R"(long:"dry-run" env:"DBTOOL_DRY_RUN" description:"change nothing")"));
  }

  Error Execute(const std::vector<std::string>&) override {
    std::printf("%s %lld steps\n", DryRun ? "would migrate" : "migrating", static_cast<long long>(Steps));
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("dbtool", "1.0", "", "looks after a database");
  app.StrictEnvironment();
  static migrateCommand migrate;
  app.AddCommand(&migrate);
  app.RunMain(argc, argv);
}
