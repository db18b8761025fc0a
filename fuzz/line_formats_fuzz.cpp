// Feeds records with arbitrary field names, values, messages, levels,
// times and zone offsets through the three line formats: the terminal
// layout, the name=value layout and JSON. Checks that each writes one line
// ending in a newline, that the text layouts hold no control character but
// that newline (and the colour codes' ESC when coloured), the same with and
// without the fields it prepared
// for the entry, and that the JSON line is valid JSON holding the level,
// the message, the timestamp and every field with its value, or an error
// exactly when a double is NaN or infinite.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cliframe/structlog/formatter.hpp"
#include "cliframe/structlog/json_formatter.hpp"
#include "cliframe/structlog/record.hpp"
#include "cliframe/structlog/text_formatter.hpp"
#include "fuzz/check.hpp"
#include "fuzz/fuzzed_value.hpp"
#include "fuzz/json_match.hpp"

namespace {

using namespace cliframe;
using namespace cliframe::structlog;
using fuzz::Check;

constexpr std::string_view kMovedPrefix = "fields.";

bool isReserved(std::string_view name) { return name == "time" || name == "msg" || name == "level"; }

// The members a JSON line shows for the fields of record: a field named
// "time", "msg" or "level" moves to "fields.time", ... and replaces a field
// already called so.
std::vector<std::pair<std::string, const Value*>> jsonMembers(const Record& record) {
  std::vector<std::pair<std::string, const Value*>> members;
  record.ForEachField([&](std::string_view name, const Value& value) {
    if (isReserved(name)) {
      members.emplace_back(std::string(kMovedPrefix) + std::string(name), &value);
    } else if (!(name.starts_with(kMovedPrefix) && isReserved(name.substr(kMovedPrefix.size())) &&
                 record.Find(name.substr(kMovedPrefix.size())) != nullptr)) {
      members.emplace_back(std::string(name), &value);
    }
  });
  return members;
}

// The line of record, formatted once with the entry's prepared fields
// (when the record may use them) and once without, which must agree.
Error formatBothWays(const Formatter& formatter, const Record& record, std::string* line) {
  Record plain = record;
  plain.prepared = nullptr;
  Error err = formatter.Format(plain, line);
  std::shared_ptr<const PreparedFields> prepared = formatter.Prepare(*record.fields);
  if (prepared == nullptr) return err;
  Record withPrepared = record;
  withPrepared.prepared = prepared.get();
  std::string preparedLine;
  Error preparedErr = formatter.Format(withPrepared, &preparedLine);
  Check(bool(preparedErr) == bool(err), "the prepared fields fail as the fields do");
  if (!err) Check(preparedLine == *line, "the prepared fields give the same line", *line + preparedLine);
  return err;
}

void checkLine(const std::string& line, std::string_view format) {
  Check(!line.empty() && line.back() == '\n', "a line ends in a newline", std::string(format) + ": " + line);
}

// A text line holds no control character but its final newline: no C0
// byte, DEL or UTF-8 C1 character (U+0080-U+009F), and ESC only where it
// opens a colour code when colored.
void checkNoControls(const std::string& line, bool colored) {
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b && colored && line.compare(i, 2, "\x1b[") == 0) continue;
    Check(c >= 0x20 && c != 0x7f, "a text line holds no control byte", line);
    Check(!(c == 0xc2 && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(line[i + 1]) < 0xa0),
          "a text line holds no C1 character", line);
  }
}

void checkJson(const Record& record, const std::string& line) {
  checkLine(line, "json");
  Check(line.find('\n') == line.size() - 1, "a JSON line holds no other newline", line);
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(line);
  } catch (const nlohmann::json::exception& e) {
    fuzz::Fail("a JSON line is valid JSON", line + e.what());
  }
  Check(object.is_object(), "a JSON line is one object", line);
  Check(object.value("level", "") == LevelName(record.level), "the level is written", line);
  Check(object.contains("time") && object["time"].is_string(), "the time is written as text", line);
  if (fuzz::IsValidUtf8(record.message)) {
    Check(object.value("msg", "") == record.message, "the message is written", line);
  }
  fuzz::ExpectedMembers members;
  for (const auto& [name, value] : jsonMembers(record)) members.Add(name, *value);
  fuzz::CheckJsonMembers(object, members, "line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Fields shared;
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 6); n > 0; --n) {
    std::string name = fuzz::FuzzedName(in);
    shared.insert_or_assign(std::move(name), fuzz::FuzzedValue(in));
  }
  RecordFields extra;
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 3); n > 0; --n) {
    std::string name = fuzz::FuzzedName(in);
    extra.emplace_back(std::move(name), fuzz::FuzzedValue(in));
  }
  Level level = kAllLevels[in.ConsumeIntegralInRange<size_t>(0, kAllLevels.size() - 1)];
  TimePoint time{std::chrono::nanoseconds(in.ConsumeIntegral<int64_t>())};
  int offset = in.ConsumeIntegralInRange(-26 * 3600, 26 * 3600);
  std::string message = in.ConsumeRemainingBytesAsString();
  Record record(shared, std::move(extra), time, level, message, std::source_location());
  ZoneOffset zone = [offset](std::int64_t) { return offset; };

  const struct {
    bool terminal, colored;
    const char* layout;
  } layouts[] = {{true, true, "terminal"}, {true, false, "terminal without colours"}, {false, false, "name=value"}};
  for (const auto& layout : layouts) {
    bool terminal = layout.terminal, colorsOff = !layout.colored;
    TextFormatter text(zone, [terminal] { return terminal; }, [colorsOff] { return colorsOff; });
    std::string line;
    Error err = formatBothWays(text, record, &line);
    Check(!err, "the text format never fails", err.message());
    checkLine(line, layout.layout);
    checkNoControls(line, layout.colored);
  }

  JSONFormatter json(zone);
  std::string line;
  Error err = formatBothWays(json, record, &line);
  bool nonFinite = false;
  for (const auto& [name, value] : jsonMembers(record)) nonFinite = nonFinite || fuzz::HoldsNonFinite(*value);
  Check(bool(err) == nonFinite, "JSON fails exactly for a NaN or infinite double", err ? err.message() : line);
  if (err) {
    Check(err.message().starts_with("Failed to marshal fields to JSON, "), "the JSON failure says so", err.message());
  } else {
    checkJson(record, line);
  }
  return 0;
}
