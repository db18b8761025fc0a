// The command-line parser: scanning a long command line and rendering help,
// each at two or more sizes, so that the fitted complexity shows how the
// cost grows with the input.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cliframe/flags/parser.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/generated_record.hpp"

namespace {

using namespace cliframe;
using namespace cliframe::flags;

ParserIo quietIo() {
  ParserIo io;
  io.out = [](std::string_view) {};
  io.err = [](std::string_view) {};
  io.environment = FixedEnvironment({{"LOG_LEVEL", "debug"}});
  io.terminalWidth = [] { return 80; };
  io.exit = [](int) {};
  return io;
}

// "sleep" and then words words in a mix of options, values and plain words.
std::vector<std::string> sleepCommandLine(size_t words) {
  static const std::vector<std::string> kPattern = {
      "--duration=2s",      "plain",        "--log-level",        "debug",  "--profiler-block-rate", "-5",
      "--log-force-format", "--log-fields", "\"quoted\\tvalue\"", "another"};
  std::vector<std::string> args = {"sleep"};
  while (args.size() < words + 1) args.push_back(kPattern[(args.size() - 1) % kPattern.size()]);
  return args;
}

void BM_ParseWords(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  program.parser.SetCommandHandler([](Command&, const std::vector<std::string>&) { return Error(); });
  std::vector<std::string> args = sleepCommandLine(size_t(state.range(0)));
  for (auto _ : state) {
    auto result = program.parser.Parse(args);
    if (!result.ok()) state.SkipWithError(result.error().message().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseWords)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN);

void BM_SleepHelp(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  (void)program.parser.Parse({"sleep", "--help"});  // the help request selects sleep
  for (auto _ : state) benchmark::DoNotOptimize(program.parser.Help());
}
BENCHMARK(BM_SleepHelp);

// The sleep help with a long description of range(0) words to wrap.
void BM_SleepHelpLongDescription(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += i % 7 == 0 ? "wrapping " : "word ";
  program.sleep->SetLongDescription(text);
  (void)program.parser.Parse({"sleep", "--help"});  // the help request selects sleep
  for (auto _ : state) benchmark::DoNotOptimize(program.parser.Help());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SleepHelpLongDescription)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Complexity(benchmark::oN);

// The help of a command with range(0) options that have descriptions, a
// default and a variable.
void BM_HelpOptions(benchmark::State& state) {
  Parser parser("prog", quietIo());
  testing::GeneratedRecord record;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string n = std::to_string(i);
    record.Add(testing::GeneratedRecord::Kind::String, "long:\"option-" + n + "\" env:\"OPTION_" + n +
                                                           "\" default:\"value " + n + "\" description:\"what option " +
                                                           n + " is for, in a few words that wrap\"");
  }
  Result<Command*> command = flags::internal::AddRecordCommand(parser.Root(), "cmd", "", "", record.Ref());
  if (!command.ok()) state.SkipWithError(command.error().message().c_str());
  (void)parser.Parse({"cmd", "--help"});  // the help request selects cmd
  for (auto _ : state) benchmark::DoNotOptimize(parser.Help());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HelpOptions)->Arg(100)->Arg(1'000)->Arg(10'000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
