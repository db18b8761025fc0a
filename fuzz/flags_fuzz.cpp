// Feeds random command lines, environments (under either rule),
// completion settings and terminal widths to the parser of `basic`, and random attribute texts to
// declarations built at run time, then parses and renders help with them.
// Any input must end in a result or an error of its kind: no crash, no
// hang, no sanitizer report.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cliframe/base/text.hpp"
#include "cliframe/flags/parser.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"
#include "cliframe/flags/testing/generated_record.hpp"

namespace {

using namespace cliframe;
using namespace cliframe::flags;

struct ExitCalled {};

constexpr const char* kVariables[] = {"LOG_LEVEL",
                                      "LOG_FORMAT",
                                      "LOG_FIELDS",
                                      "LOG_FORCE_FORMAT",
                                      "PROFILER_HTTP",
                                      "PROFILER_BLOCK_RATE",
                                      "PROFILER_MUTEX_FRACTION",
                                      "PROFILER_ENDPOINT",
                                      "PROFILER_CPU"};

constexpr const char* kWords[] = {"sleep",
                                  "version",
                                  "--",
                                  "-",
                                  "-h",
                                  "--help",
                                  "--duration",
                                  "--log-level",
                                  "--log-fields",
                                  "--log-force-format",
                                  "--profiler-block-rate",
                                  "-1s",
                                  "-5",
                                  "\"quoted\"",
                                  "--log-level=",
                                  "debug",
                                  "-vn",
                                  "-n",
                                  "-a"};

// A word of the vocabulary (the parser's own words and those of the
// declarations at hand), so that the fuzzer reaches deep paths quickly, or
// a random one.
std::string word(FuzzedDataProvider& in, const std::vector<std::string>& vocabulary) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(64);
  size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kWords) + vocabulary.size() - 1);
  return pick < std::size(kWords) ? std::string(kWords[pick]) : vocabulary[pick - std::size(kWords)];
}

// An attribute text: random bytes, or pairs of the attribute names that
// declarations use with random quoted values.
std::string attributeText(FuzzedDataProvider& in) {
  static constexpr const char* kNames[] = {"long",     "short", "description", "default",       "choice", "env",
                                           "required", "group", "namespace",   "env-namespace", "name"};
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(96);
  std::string text;
  size_t pairs = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t i = 0; i < pairs; ++i) {
    if (!text.empty()) text += ' ';
    text += kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    text += ':';
    text += Quote(in.ConsumeRandomLengthString(12));
  }
  return text;
}

struct Sinks {
  size_t written = 0;
  std::map<std::string, std::string, std::less<>> env;
  int width = 0;

  ParserIo Io() {
    ParserIo io;
    io.out = [this](std::string_view text) { written += text.size(); };
    io.err = [this](std::string_view text) { written += text.size(); };
    io.environment = [this](std::string_view name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    io.terminalWidth = [this] { return width; };
    io.exit = [](int) { throw ExitCalled{}; };
    return io;
  }
};

void fillEnvironment(FuzzedDataProvider& in, Sinks* sinks) {
  for (const char* name : kVariables) {
    if (in.ConsumeBool()) sinks->env[name] = in.ConsumeRandomLengthString(32);
  }
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;
    case 1:
      sinks->env[std::string(kCompletionVariable)] = "1";
      break;
    case 2:
      sinks->env[std::string(kCompletionVariable)] = "verbose";
      break;
    default:
      sinks->env[std::string(kCompletionVariable)] = in.ConsumeRandomLengthString(8);
      break;
  }
  sinks->width = in.ConsumeIntegralInRange(-20, 400);
}

void parseAndRender(Parser& parser, FuzzedDataProvider& in, const std::vector<std::string>& vocabulary = {}) {
  std::vector<std::string> args;
  size_t count = in.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) args.push_back(word(in, vocabulary));
  try {
    (void)parser.Parse(args);  // any outcome is fine; crashes and hangs are the findings
  } catch (const ExitCalled&) {
  }
  (void)parser.Help();
}

void fuzzBasic(FuzzedDataProvider& in) {
  Sinks sinks;
  fillEnvironment(in, &sinks);
  testing::BasicProgram program(sinks.Io());
  program.parser.SetCommandHandler([](Command&, const std::vector<std::string>&) { return Error(); });
  program.parser.SetStrictEnvironment(in.ConsumeBool());
  parseAndRender(program.parser, in);
  parseAndRender(program.parser, in);  // a second parse over the values of the first
}

void fuzzDeclaration(FuzzedDataProvider& in) {
  Sinks sinks;
  fillEnvironment(in, &sinks);
  Parser parser("prog", sinks.Io());
  testing::GeneratedRecord record;
  size_t members = in.ConsumeIntegralInRange<size_t>(1, 8);
  for (size_t i = 0; i < members; ++i) {
    auto kind = testing::GeneratedRecord::Kind(in.ConsumeIntegralInRange(0, testing::GeneratedRecord::kKinds - 1));
    bool embedded = in.ConsumeBool();
    record.Add(kind, attributeText(in), embedded);
  }
  Result<Command*> added =
      flags::internal::AddRecordCommand(parser.Root(), "cmd", "short", in.ConsumeRandomLengthString(64), record.Ref());
  if (added.ok() && *added == nullptr) __builtin_trap();  // an entry or an error
  if (!added.ok() && added.error().As<CommandLineError>() == nullptr) __builtin_trap();
  if (!added.ok()) return;
  Command* command = *added;
  std::vector<std::string> vocabulary;
  command->ForEachOption([&vocabulary](Option& option) {
    if (!option.longName.empty()) vocabulary.push_back("--" + option.longName);
    if (!option.shortName.empty()) vocabulary.push_back("-" + option.shortName);
  });
  parseAndRender(parser, in, vocabulary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    fuzzBasic(in);
  } else {
    fuzzDeclaration(in);
  }
  return 0;
}
