/*
 * Checks the exact line JSONFormatter writes, driving Format with hand-built records and no
 * logger. Cases that should succeed mostly go through line, which calls format and expects no
 * error; the failure case calls format itself to see the error. A constant zone offset keeps the
 * expected times independent of the machine's zone. The prepared-fields case keeps one formatter
 * of its own, since prepared fields carry the id of the formatter that made them.
 */
#include "cliframe/structlog/json_formatter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace cliframe::structlog {
namespace {

// 2019-03-01T09:20:30Z
const TimePoint kTime{std::chrono::seconds(1551432030)};

// The half second added to kTime comes out as .5, without trailing zeros. The record keeps only a
// pointer to fields, so a temporary passed here must last until Format returns, as a call argument
// does.
Error format(const Fields& fields, Level level, std::string_view message, std::string* line,
             RecordFields extra = {}, int offset = 0) {
  JSONFormatter formatter([offset](std::int64_t) { return offset; });
  Record record(fields, std::move(extra), kTime + std::chrono::milliseconds(500), level, message, {});
  return formatter.Format(record, line);
}

// EXPECT rather than ASSERT, since ASSERT needs a function returning void; after a failure the
// caller still compares whatever out holds.
std::string line(const Fields& fields, Level level, std::string_view message, RecordFields extra = {},
                 int offset = 0) {
  std::string out;
  EXPECT_FALSE(format(fields, level, message, &out, std::move(extra), offset));
  return out;
}

TEST(JSONFormatterTest, WritesSortedMembersOfEveryKind) {
  EXPECT_EQ(line({}, Level::Info, "signal SIGINT received, stopping..."),
            R"({"level":"info","msg":"signal SIGINT received, stopping...","time":"2019-03-01T09:20:30.5Z"})"
            "\n");
  Fields fields{{"app", "basic"},        {"n", 1e6},       {"err", NewError("open x: <denied>")},
                {"count", -2},           {"size", 3u},     {"ok", true},
                {"none", nullptr},       {"list", Array{1.5, "a"}},
                {"nested", Object{{"z", 1}, {"a", Object{{"y", 2}, {"b", 3}}}}}};
  // With an offset of 3600 seconds the same instant reads 10:20:30.5+01:00 instead of 09:20:30.5Z.
  // The double 1e6 is written as 1000000, without an exponent.
  EXPECT_EQ(line(fields, Level::Warning, "", {}, 3600),
            R"({"app":"basic","count":-2,"err":"open x: \u003cdenied\u003e","level":"warning","list":[1.5,"a"],)"
            R"("msg":"","n":1000000,"nested":{"a":{"b":3,"y":2},"z":1},"none":null,"ok":true,"size":3,)"
            R"("time":"2019-03-01T10:20:30.5+01:00"})"
            "\n");
}

TEST(JSONFormatterTest, NamesEveryLevel) {
  const std::pair<Level, const char*> levels[] = {{Level::Panic, "panic"}, {Level::Fatal, "fatal"},
                                                  {Level::Error, "error"}, {Level::Warning, "warning"},
                                                  {Level::Info, "info"},   {Level::Debug, "debug"}};
  for (const auto& [level, name] : levels) {
    EXPECT_EQ(line({}, level, ""),
              std::string(R"({"level":")") + name + R"(","msg":"","time":"2019-03-01T09:20:30.5Z"})" + "\n");
  }
}

TEST(JSONFormatterTest, MovesFieldsNamedLikeItsOwnMembers) {
  // "time", "msg" and "level" given by the caller move to "fields.*",
  // replacing fields already called so; a "fields.msg" without a "msg"
  // field stays.
  Fields fields{{"time", "yesterday"}, {"level", 3}, {"fields.time", "old"}, {"fields.msg", "kept"}, {"a", 1}};
  EXPECT_EQ(line(fields, Level::Error, "m"),
            R"({"a":1,"fields.level":3,"fields.msg":"kept","fields.time":"yesterday","level":"error","msg":"m",)"
            R"("time":"2019-03-01T09:20:30.5Z"})"
            "\n");
}

TEST(JSONFormatterTest, RecordFieldsJoinTheSortedMembers) {
  Fields shared{{"a", 1}, {"source", "shared"}, {"z", 2}};
  // The record's source replaces the shared one, and its own msg is moved just as a shared one
  // would be.
  EXPECT_EQ(line(shared, Level::Debug, "m", {{"source", "x/y.cpp:3"}, {"msg", "own"}}),
            R"({"a":1,"fields.msg":"own","level":"debug","msg":"m","source":"x/y.cpp:3",)"
            R"("time":"2019-03-01T09:20:30.5Z","z":2})"
            "\n");
}

TEST(JSONFormatterTest, PreparedFieldsGiveTheSameLine) {
  JSONFormatter formatter([](std::int64_t) { return 3600; });
  const Fields cases[] = {
      {},
      {{"a", 1}, {"z", "last"}},
      {{"time", "t"}, {"msg", Array{1, 2}}, {"fields.msg", "replaced"}, {"fields.time", "replaced"}, {"b", 2.5}},
      {{"level", nullptr}, {"m", Object{{"y", 1}, {"x", "\u2028<"}}}, {"\xff", "last byte"}},
  };
  // The line formatted without prepared fields is the expectation for the one formatted with them.
  // prepared must outlive the second Format call, as the record holds a bare pointer to it.
  for (const Fields& fields : cases) {
    auto prepared = formatter.Prepare(fields);
    Record plain(fields, {}, kTime, Level::Info, "m", {});
    Record withPrepared = plain;
    withPrepared.prepared = prepared.get();
    std::string want, got;
    ASSERT_FALSE(formatter.Format(plain, &want));
    ASSERT_FALSE(formatter.Format(withPrepared, &got));
    EXPECT_EQ(got, want);
  }

  // What another formatter prepared, or fields of the record's own, make
  // the formatter work from the record itself.
  Fields mine{{"mine", 1}};
  // Both are made for fields other than mine, so using either would show in the line. foreign
  // comes from another instance of the same class, own from formatter itself.
  auto foreign = JSONFormatter().Prepare({{"foreign", 1}});
  auto own = formatter.Prepare({{"stale", 1}});
  Record record(mine, {}, kTime, Level::Info, "m", {});
  record.prepared = foreign.get();
  std::string line;
  ASSERT_FALSE(formatter.Format(record, &line));
  EXPECT_NE(line.find("\"mine\":1"), std::string::npos) << line;
  Record extra(mine, {{"own", 2}}, kTime, Level::Info, "m", {});
  extra.prepared = own.get();
  line.clear();
  ASSERT_FALSE(formatter.Format(extra, &line));
  EXPECT_EQ(line, R"({"level":"info","mine":1,"msg":"m","own":2,"time":"2019-03-01T10:20:30+01:00"})"
                  "\n");

  // Prepare returns no error, so the encoder's failure has to surface from Format. mine can be
  // encoded, so the NaN in the message can come only from the prepared fields.
  auto failing = formatter.Prepare({{"nan", std::numeric_limits<double>::quiet_NaN()}});
  Record bad(mine, {}, kTime, Level::Info, "m", {});
  bad.prepared = failing.get();
  line.clear();
  EXPECT_EQ(formatter.Format(bad, &line).message(), "Failed to marshal fields to JSON, json: unsupported value: NaN");
}

TEST(JSONFormatterTest, FailsForValuesJsonCannotHold) {
  std::string out;
  Error err = format({{"ratio", std::numeric_limits<double>::quiet_NaN()}}, Level::Info, "m", &out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "Failed to marshal fields to JSON, json: unsupported value: NaN");
}

}  // namespace
}  // namespace cliframe::structlog
