// The command-line parser beside CLI11 (Debian's libcli11-dev, a peer
// only): parsing basic's sleep command line and 10,000 words of it from
// argv, rendering the sleep help, the environment fallback of every option
// of sleep, and, as series, parse and help of a command with 10 to 10,000
// options, so that the growth with the input shows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <deque>
#include <string>
#include <vector>

#include "bench/peers/cli11_basic_app.hpp"
#include "cliframe/flags/parser.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/generated_record.hpp"

namespace {

using namespace cliframe;
using namespace cliframe::flags;

// Every callback is replaced so that a run depends on neither the terminal nor the caller: output
// is dropped, and the width is fixed at 80 so that help wraps the same everywhere. The environment
// stays the real one, because the fallback benchmark sets its variables there.
ParserIo quietIo() {
  ParserIo io;
  io.out = [](std::string_view) {};
  io.err = [](std::string_view) {};
  io.environment = ProcessEnvironment();
  io.terminalWidth = [] { return 80; };
  // Does nothing, so that an exit asked for through this callback does not end the benchmark
  // process.
  io.exit = [](int) {};
  return io;
}

// A command line as main receives it: the program name, then words.
struct Argv {
  // The program name goes in before any pointer is taken, because inserting moves the strings and
  // a short string keeps its characters inside itself. For the same reason words must not change
  // afterwards, and a copy of an Argv would still point into the original's strings.
  explicit Argv(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "basic");
    for (std::string& word : words) pointers.push_back(word.data());
  }
  // Counts the program name: kSleepLine has 7 words, so argc() is 8. No null pointer follows the
  // last entry, so a reader must stop at argc().
  int argc() const { return int(pointers.size()); }
  const char* const* argv() const { return pointers.data(); }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

const std::vector<std::string> kSleepLine = {"sleep", "--duration", "300ms", "--log-level", "debug",
                                             "--log-format=json", "--profiler-http"};

// "sleep" and then words words in a mix of options, values and plain words.
std::vector<std::string> sleepWords(size_t words) {
  // Three of the ten entries are options that take the next entry as their value, so words should
  // be a multiple of ten. With words = 3 the line would end in "--log-level" without its value.
  static const std::vector<std::string> kPattern = {
      "--duration=2s",      "plain",        "--log-level",        "debug",  "--profiler-block-rate", "-5",
      "--log-force-format", "--log-fields", "\"quoted\\tvalue\"", "another"};
  // "sleep" comes on top of the count and shifts the pattern index by one. For 10,000 words the
  // result has 10,001 entries, the pattern repeated 1,000 times.
  std::vector<std::string> args = {"sleep"};
  while (args.size() < words + 1) args.push_back(kPattern[(args.size() - 1) % kPattern.size()]);
  return args;
}

// Parses argv as main does: the words after the program name.
void parseOurs(benchmark::State& state, testing::BasicProgram& program, const Argv& line) {
  for (auto _ : state) {
    // Built inside the timed loop on purpose: CLI11 is handed argc and argv and does its own
    // conversion, so ours has to be timed as well.
    std::vector<std::string> args(line.argv() + 1, line.argv() + line.argc());
    auto result = program.parser.Parse(args);
    if (!result.ok()) state.SkipWithError(result.error().message().c_str());
    benchmark::DoNotOptimize(result);
  }
}

void parseCli11(benchmark::State& state, CLI::App& app, const Argv& line) {
  for (auto _ : state) {
    // CLI11 reports a bad command line by throwing, where our parser returns a result. One failure
    // ends the loop, since the same line would fail again.
    try {
      app.parse(line.argc(), line.argv());
    } catch (const CLI::ParseError& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
}

void BM_ParseSleep_cliframe(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  // The temporary Argv lives until the call returns, so its pointers hold for the whole loop. The
  // program is built before it and is not timed.
  parseOurs(state, program, Argv(kSleepLine));
}
void BM_ParseSleep_cli11(benchmark::State& state) {
  CLI::App app("my basic command", "basic");
  peers::BasicOptions options;
  peers::DeclareBasic(app, options);
  parseCli11(state, app, Argv(kSleepLine));
}
BENCHMARK(BM_ParseSleep_cliframe);
BENCHMARK(BM_ParseSleep_cli11);

void BM_ParseWords_cliframe(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  parseOurs(state, program, Argv(sleepWords(size_t(state.range(0)))));
  // Counts plain words without "sleep", so the report shows words per second: 10 iterations of
  // 10,000 words make 100,000 items.
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
void BM_ParseWords_cli11(benchmark::State& state) {
  CLI::App app("my basic command", "basic");
  peers::BasicOptions options;
  peers::DeclareBasic(app, options);
  parseCli11(state, app, Argv(sleepWords(size_t(state.range(0)))));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ParseWords_cliframe)->Arg(10'000);
BENCHMARK(BM_ParseWords_cli11)->Arg(10'000);

void BM_SleepHelp_cliframe(benchmark::State& state) {
  testing::BasicProgram program(quietIo());
  (void)program.parser.Parse({"sleep", "--help"});  // the help request selects sleep
  for (auto _ : state) benchmark::DoNotOptimize(program.parser.Help());
}
void BM_SleepHelp_cli11(benchmark::State& state) {
  CLI::App app("my basic command", "basic");
  peers::BasicOptions options;
  peers::BasicCommands commands = peers::DeclareBasic(app, options);
  // Asks the sub-command for its help directly, so no parse is needed first to select it.
  for (auto _ : state) benchmark::DoNotOptimize(commands.sleep->help());
}
BENCHMARK(BM_SleepHelp_cliframe);
BENCHMARK(BM_SleepHelp_cli11);

// Every option of sleep set in the process environment, none on the
// command line.
const std::vector<std::pair<const char*, const char*>> kSleepEnvironment = {
    {"LOG_LEVEL", "debug"},          {"LOG_FORMAT", "json"},
    {"LOG_FIELDS", R"({"a":1})"},    {"LOG_FORCE_FORMAT", "true"},
    {"PROFILER_HTTP", "true"},       {"PROFILER_BLOCK_RATE", "5"},
    {"PROFILER_MUTEX_FRACTION", "3"}, {"PROFILER_ENDPOINT", "127.0.0.1:7000"},
    {"PROFILER_CPU", "cpu.prof"}};

// Sets the variables for a run and unsets them after it.
struct ScopedSleepEnvironment {
  ScopedSleepEnvironment() {
    // The last argument, 1, replaces a value that is already set, so the run sees these values
    // whatever the shell exported.
    for (const auto& [name, value] : kSleepEnvironment) setenv(name, value, 1);
  }
  ~ScopedSleepEnvironment() {
    for (const auto& [name, value] : kSleepEnvironment) unsetenv(name);
  }
};

void BM_EnvironmentFallback_cliframe(benchmark::State& state) {
  // Declared first so that the variables are set before the program is built and are unset only
  // after it is destroyed.
  ScopedSleepEnvironment environment;
  testing::BasicProgram program(quietIo());
  parseOurs(state, program, Argv({"sleep"}));
  if (program.sleepRecord.ProfilerBlockRate != 5) state.SkipWithError("the environment was not read");
}
void BM_EnvironmentFallback_cli11(benchmark::State& state) {
  ScopedSleepEnvironment environment;
  CLI::App app("my basic command", "basic");
  peers::BasicOptions options;
  peers::DeclareBasic(app, options);
  parseCli11(state, app, Argv({"sleep"}));
  // A parse of "sleep" alone succeeds without the variables too, so success proves nothing. The
  // field starts at 0 and no option is given, so 5 can only come from PROFILER_BLOCK_RATE.
  if (options.profilerBlockRate != 5) state.SkipWithError("the environment was not read");
}
BENCHMARK(BM_EnvironmentFallback_cliframe);
BENCHMARK(BM_EnvironmentFallback_cli11);

// Both libraries' commands take their names and descriptions from these two functions, which keeps
// the parsed words and help texts comparable.
std::string optionName(int64_t i) { return "option-" + std::to_string(i); }
std::string optionDescription(int64_t i) { return "what option " + std::to_string(i) + " is for, in a few words that wrap"; }

// A command "cmd" of n string options, each with a description, a default
// and a variable; the command line sets each once.
struct ManyOptions {
  explicit ManyOptions(int64_t n) : parser("prog", quietIo()), command(addOptions(n)) {}
  testing::GeneratedRecord record;
  std::vector<std::string> words = {"cmd"};  // the command line, filled with the options
  Parser parser;
  // Must stay the last member: its initializer runs addOptions, which uses record, words and
  // parser, and members are initialized in the order they are declared.
  Result<Command*> command;

 private:
  Result<Command*> addOptions(int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
      std::string s = std::to_string(i);
      // For i = 3 this declares long:"option-3" with env:"OPTION_3" and default:"value 3". The
      // command line then gets the single word "--option-3=set 3", whose value differs from the
      // default.
      record.Add(testing::GeneratedRecord::Kind::String, "long:\"" + optionName(i) + "\" env:\"OPTION_" + s +
                                                             "\" default:\"value " + s + "\" description:\"" +
                                                             optionDescription(i) + "\"");
      words.push_back("--" + optionName(i) + "=set " + s);
    }
    return flags::internal::AddRecordCommand(parser.Root(), "cmd", "", "", record.Ref());
  }
};

// The same command on CLI11.
struct ManyOptionsCli11 {
  explicit ManyOptionsCli11(int64_t n) : app("", "prog") {
    cmd = app.add_subcommand("cmd", "");
    for (int64_t i = 0; i < n; ++i) {
      std::string s = std::to_string(i);
      cmd->add_option("--" + optionName(i), values.emplace_back(), optionDescription(i))
          ->envname("OPTION_" + s)
          ->default_val("value " + s);
      words.push_back("--" + optionName(i) + "=set " + s);
    }
  }
  CLI::App app;
  CLI::App* cmd = nullptr;
  // add_option keeps a reference to the string it fills. A deque leaves its elements in place as
  // it grows at the end, where a vector would move them and break the earlier references.
  std::deque<std::string> values;
  std::vector<std::string> words = {"cmd"};
};

void BM_ParseOptions_cliframe(benchmark::State& state) {
  ManyOptions many(state.range(0));
  // A failed declaration shows up only in this result, so it is checked before anything is parsed.
  if (!many.command.ok()) return state.SkipWithError(many.command.error().message().c_str());
  Argv line(many.words);
  for (auto _ : state) {
    std::vector<std::string> args(line.argv() + 1, line.argv() + line.argc());
    auto result = many.parser.Parse(args);
    if (!result.ok()) state.SkipWithError(result.error().message().c_str());
  }
  // Hands the number of options to the Complexity fit as its n.
  state.SetComplexityN(state.range(0));
}
void BM_ParseOptions_cli11(benchmark::State& state) {
  ManyOptionsCli11 many(state.range(0));
  Argv line(many.words);
  parseCli11(state, many.app, line);
  state.SetComplexityN(state.range(0));
}
void BM_HelpOptions_cliframe(benchmark::State& state) {
  ManyOptions many(state.range(0));
  if (!many.command.ok()) return state.SkipWithError(many.command.error().message().c_str());
  (void)many.parser.Parse({"cmd", "--help"});  // the help request selects cmd
  for (auto _ : state) benchmark::DoNotOptimize(many.parser.Help());
  state.SetComplexityN(state.range(0));
}
void BM_HelpOptions_cli11(benchmark::State& state) {
  ManyOptionsCli11 many(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(many.cmd->help());
  state.SetComplexityN(state.range(0));
}
// Runs with 10, 100, 1,000 and 10,000 options and fits the times to a straight line. Growth faster
// than linear shows as a large RMS error beside the fitted coefficient.
BENCHMARK(BM_ParseOptions_cliframe)->RangeMultiplier(10)->Range(10, 10'000)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseOptions_cli11)->RangeMultiplier(10)->Range(10, 10'000)->Complexity(benchmark::oN);
BENCHMARK(BM_HelpOptions_cliframe)->RangeMultiplier(10)->Range(10, 10'000)->Complexity(benchmark::oN);
BENCHMARK(BM_HelpOptions_cli11)->RangeMultiplier(10)->Range(10, 10'000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
