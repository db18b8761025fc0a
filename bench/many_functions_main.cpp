// many_functions: a cliframe program whose work is spread over the 20,000
// small functions of one generated source file (bench/many_functions.py),
// so that a CPU profile's samples fall all over one large unit. Its one
// command, `work`, carries the log and profiler options, calls every
// function in turn, pass after pass, until --for has passed, then prints
// "work <passes> <checksum>".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cliframe/cli/app.hpp"
#include "cliframe/cli/command.hpp"

using namespace cliframe;

extern const int kManyFunctionCount;
extern uint64_t (*const kManyFunctions[])(uint64_t, int);

struct workCommand : cli::Command {
  std::chrono::nanoseconds For{};

  static Declaration declaration() {
    return Declare<workCommand>(
        Embed<cli::Command>(R"(name:"work" short-description:"calls every one of many functions in turn")"),
        Field("For", &workCommand::For, R"(long:"for" default:"300ms" description:"how long to work")"));
  }

  Error Execute(const std::vector<std::string>&) override {
    auto end = std::chrono::steady_clock::now() + For;
    uint64_t sum = 0;
    int64_t passes = 0;
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < kManyFunctionCount; ++i) sum = kManyFunctions[i](sum, 40);
      ++passes;
    }
    std::printf("work %lld %llu\n", static_cast<long long>(passes), static_cast<unsigned long long>(sum));
    return {};
  }
};

int main(int argc, char** argv) {
  cli::App app = cli::New("many_functions", "", "", "work spread over many functions");
  static workCommand& work = *new workCommand;
  app.AddCommand(&work);
  app.RunMain(argc, argv);
}
