// Feeds arbitrary LOG_FIELDS texts, with each level and format name, to
// the logger factory and writes a record through the logger it builds.
// Checks that the factory accepts exactly the JSON objects (and null) that
// nlohmann-json reads, that a refusal is the decoder's error, and that in
// the JSON format the line carries every default field with the value read
// from the text (numbers as doubles). Fields nesting deeper than the
// factory's bound may be refused with its own error.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cliframe/log/factory.hpp"
#include "cliframe/log/testing/capture.hpp"
#include "fuzz/check.hpp"

namespace {

using namespace cliframe;
using fuzz::Check;

constexpr std::array<std::string_view, 4> kLevels = {"info", "DEBUG", "Warning", "panic"};
constexpr std::array<std::string_view, 3> kFormats = {"json", "text", ""};

bool isReserved(const std::string& name) { return name == "time" || name == "msg" || name == "level"; }

// Whether got is what a default field read from want becomes: the same
// shape, with every number a double.
bool sameAsDecoded(const nlohmann::json& got, const nlohmann::json& want) {
  if (want.is_number()) return got.is_number() && got.get<double>() == want.get<double>();
  if (want.is_array()) {
    if (!got.is_array() || got.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
      if (!sameAsDecoded(got[i], want[i])) return false;
    }
    return true;
  }
  if (want.is_object()) {
    if (!got.is_object() || got.size() != want.size()) return false;
    for (const auto& [name, value] : want.items()) {
      if (!got.contains(name) || !sameAsDecoded(got[name], value)) return false;
    }
    return true;
  }
  return got == want;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string_view level = kLevels[in.ConsumeIntegralInRange<size_t>(0, kLevels.size() - 1)];
  std::string_view format = kFormats[in.ConsumeIntegralInRange<size_t>(0, kFormats.size() - 1)];
  std::string fields = in.ConsumeRemainingBytesAsString();

  nlohmann::json decoded = nlohmann::json::parse(fields, nullptr, /*allow_exceptions=*/false);
  bool usable = fields.empty() || decoded.is_object() || decoded.is_null();
  if (decoded.is_discarded()) usable = fields.empty();

  log::testing::Capture capture;
  log::LoggerFactory factory{
      .Level = std::string(level), .Format = std::string(format), .Fields = fields, .Io = capture.io()};
  Result<std::shared_ptr<log::Logger>> logger = factory.New({});
  // Fields nesting deeper than the factory goes are refused on purpose.
  bool mayNestTooDeep = std::count(fields.begin(), fields.end(), '[') + std::count(fields.begin(), fields.end(), '{') > 1000;
  if (usable && !logger.ok() && mayNestTooDeep && logger.error().message().starts_with("default fields nest deeper")) {
    return 0;
  }
  Check(logger.ok() == usable, "the factory takes exactly the JSON objects and null",
        fields + (logger.ok() ? "" : "\n" + logger.error().message()));
  if (!logger.ok()) {
    Check(!logger.error().message().empty(), "a refused text gets the decoder's error", fields);
    return 0;
  }
  (*logger)->Errorf(NewError("failed"), "record with %d default fields", int(decoded.size()));
  std::vector<std::string> lines = capture.lines();
  Check(capture.reports().empty(), "a decoded record is written without a failure report", fields);
  if (level == "panic") {
    Check(lines.empty(), "a logger at panic writes no error record", fields);
    return 0;
  }
  Check(lines.size() == 1 && lines[0].ends_with('\n'), "one record is one line", fields);
  if (format != "json") return 0;

  nlohmann::json line = nlohmann::json::parse(lines[0], nullptr, false);
  Check(line.is_object(), "the JSON line is a JSON object", lines[0]);
  if (!decoded.is_object()) return 0;
  for (const auto& [name, value] : decoded.items()) {
    std::string written = isReserved(name) ? "fields." + name : name;
    // The record's own fields replace default ones: the error of Errorf,
    // and at debug the caller's position; a moved field replaces the one
    // already called so.
    if (name == "error" || (level == "DEBUG" && name == "source")) continue;
    if (name.starts_with("fields.") && isReserved(name.substr(7)) && decoded.contains(name.substr(7))) continue;
    Check(line.contains(written) && sameAsDecoded(line[written], value), "every default field is written as read",
          name + "\n" + lines[0]);
  }
  return 0;
}
