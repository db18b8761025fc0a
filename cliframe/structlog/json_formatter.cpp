#include "cliframe/structlog/json_formatter.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "cliframe/base/bounded_write.hpp"
#include "cliframe/base/json_string.hpp"
#include "cliframe/structlog/internal/json_encoder.hpp"

namespace cliframe::structlog {

namespace {

// The format's own members, whose names fields give up, and where such
// fields move.
constexpr std::array<std::string_view, 3> kReserved = {"level", "msg", "time"};
constexpr std::array<std::string_view, 3> kMoved = {"fields.level", "fields.msg", "fields.time"};

// The format's own members as they start in a line.
constexpr std::array<std::string_view, 6> kLevelMembers = {
    R"("level":"panic")", R"("level":"fatal")", R"("level":"error")",
    R"("level":"warning")", R"("level":"info")", R"("level":"debug")"};
constexpr std::string_view kMsgName = R"("msg":)";
constexpr std::string_view kTimeName = R"("time":")";

// The line of every record of one entry but for its message and time:
// heads[level] holds the bytes up to the message (the "level" member and
// the name "msg" included), middle those from the message up to the time,
// tail the rest; separators and braces included.
struct JsonPrepared final : PreparedFields {
  using PreparedFields::PreparedFields;
  std::array<std::string, kAllLevels.size()> heads;
  std::string middle;
  std::string tail;
  Error err;  // the encoder's failure, if any
};

// Calls member(name, value) for the fields of record as the line shows
// them, in ascending name order: a field named "level", "msg" or "time"
// appears as "fields.level", "fields.msg" or "fields.time" and replaces a
// field already called so. The format's own members come on top.
template <class F>
void forEachMember(const Record& record, F&& member) {
  std::array<const Value*, 3> moved{};
  for (std::size_t i = 0; i < kReserved.size(); ++i) moved[i] = record.Find(kReserved[i]);
  std::size_t nextMoved = 0;
  // Calls member for the moved fields that sort before name (all when
  // last).
  auto movedUpTo = [&](std::string_view name, bool last = false) {
    for (; nextMoved < kMoved.size() && (last || kMoved[nextMoved] < name); ++nextMoved) {
      if (moved[nextMoved] != nullptr) member(kMoved[nextMoved], *moved[nextMoved]);
    }
  };
  record.ForEachField([&](std::string_view name, const Value& value) {
    if (name.starts_with('f') || name.starts_with('l') || name.starts_with('m') || name.starts_with('t')) {
      for (std::size_t i = 0; i < kReserved.size(); ++i) {
        if (name == kReserved[i] || (moved[i] != nullptr && name == kMoved[i])) return;
      }
    }
    movedUpTo(name);
    member(name, value);
  });
  movedUpTo({}, true);
}

// Writes the format's own members ("level", "msg", "time", in that order)
// between the field members, keeping the name order.
class OwnMembers {
 public:
  OwnMembers(const Record& record, const Timestamp& timestamp, std::string* line)
      : record_(record), timestamp_(timestamp), line_(line) {}

  // How many own members sort before a member called name.
  static int countBefore(std::string_view name) {
    int n = 0;
    while (n < 3 && kReserved[n] < name) ++n;
    return n;
  }

  // Writes the own members that sort before a member called name, then
  // the separator for it.
  void before(std::string_view name) {
    for (int ownBefore = countBefore(name); next_ < ownBefore;) write(next_++);
    separate();
  }
  void finish() {
    while (next_ < 3) write(next_++);
  }

 private:
  void separate() {
    if (!first_) line_->push_back(',');
    first_ = false;
  }
  void write(int which) {
    separate();
    switch (which) {
      case 0: line_->append(kLevelMembers[int(record_.level)]); break;
      case 1:
        line_->append(kMsgName);
        AppendJsonString(line_, record_.message, JsonEscaping::kHtmlSafe);
        break;
      default:
        line_->append(kTimeName);
        timestamp_.Append(record_.time, line_);
        line_->push_back('"');
    }
  }

  const Record& record_;
  const Timestamp& timestamp_;
  std::string* line_;
  int next_ = 0;
  bool first_ = true;
};

// What Format returns for the encoder's failure err, if any.
[[gnu::noinline]] Error marshalError(const Error& err) {
  if (err) return NewError("Failed to marshal fields to JSON, " + err.message());
  return Error();
}

// Appends the line of record from what was prepared for its entry's
// fields, with the message and the time between.
Error formatPrepared(const Record& record, const JsonPrepared& prepared, const Timestamp& timestamp,
                     std::string* line) {
  if (prepared.err) return marshalError(prepared.err);
  const std::string& head = prepared.heads[int(record.level)];
  // Room for the longest line these parts can make.
  std::size_t most = head.size() + MaxJsonStringSize(record.message.size()) + prepared.middle.size() +
                     Timestamp::kMaxSize + prepared.tail.size();
  AppendBounded(line, most, [&](char* p) {
    p = PutBytes(p, head);
    p = WriteJsonString(p, record.message, JsonEscaping::kHtmlSafe);
    p = PutBytes(p, prepared.middle);
    p = timestamp.Write(record.time, p);
    return PutBytes(p, prepared.tail);
  });
  return Error();
}

// Appends the line of record member by member. Out of line, so that the
// prepared way stays small.
[[gnu::noinline]] Error formatMembers(const Record& record, const Timestamp& timestamp, std::string* line) {
  Error err;
  OwnMembers own(record, timestamp, line);
  line->push_back('{');
  forEachMember(record, [&](std::string_view name, const Value& value) {
    own.before(name);
    AppendJsonString(line, name, JsonEscaping::kHtmlSafe);
    line->push_back(':');
    if (!err) err = internal::AppendJsonValue(line, value);
  });
  own.finish();
  line->append("}\n");
  return marshalError(err);
}

}  // namespace

JSONFormatter::JSONFormatter(ZoneOffset offset) : timestamp_(std::move(offset)) {}

std::shared_ptr<const PreparedFields> JSONFormatter::Prepare(const Fields& fields) const {
  auto prepared = std::make_shared<JsonPrepared>(id());
  // The bytes before own member k ("level", "msg", "time"), and after the
  // last one.
  std::array<std::string, 4> gaps = {"{", ",", ",", "\""};
  Record record(fields, {}, TimePoint(), Level::Info, "", {});
  forEachMember(record, [&](std::string_view name, const Value& value) {
    // Each member ends in the separator before the next own member, but
    // those after the last one begin with theirs.
    int ownBefore = OwnMembers::countBefore(name);
    std::string& gap = gaps[ownBefore];
    if (ownBefore == 3) gap.push_back(',');
    AppendJsonString(&gap, name, JsonEscaping::kHtmlSafe);
    gap.push_back(':');
    if (!prepared->err) prepared->err = internal::AppendJsonValue(&gap, value);
    if (ownBefore < 3) gap.push_back(',');
  });
  for (Level level : kAllLevels) {
    prepared->heads[int(level)] = gaps[0] + std::string(kLevelMembers[int(level)]) + gaps[1] + std::string(kMsgName);
  }
  prepared->middle = gaps[2] + std::string(kTimeName);
  prepared->tail = gaps[3] + "}\n";
  return prepared;
}

Error JSONFormatter::Format(const Record& record, std::string* line) const {
  if (usesPrepared(record)) {
    return formatPrepared(record, *static_cast<const JsonPrepared*>(record.prepared), timestamp_, line);
  }
  return formatMembers(record, timestamp_, line);
}

}  // namespace cliframe::structlog
