#include "cliframe/structlog/json_formatter.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "cliframe/structlog/internal/json_encoder.hpp"

namespace cliframe::structlog {

namespace {

// The format's own members, whose names fields give up, and where such
// fields move.
constexpr std::array<std::string_view, 3> kReserved = {"level", "msg", "time"};
constexpr std::array<std::string_view, 3> kMoved = {"fields.level", "fields.msg", "fields.time"};

// The members of a record's fields as the line shows them, for every
// record of one entry: each "name":value, in name order.
struct JsonPrepared final : PreparedFields {
  using PreparedFields::PreparedFields;
  struct Member {
    std::size_t begin, end;  // of its bytes
    int ownBefore;           // how many of the format's own members sort before it
  };
  std::string bytes;
  std::vector<Member> members;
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
  void before(std::string_view name) { before(countBefore(name)); }
  void before(int ownBefore) {
    while (next_ < ownBefore) write(next_++);
    separate();
  }
  void finish() {
    while (next_ < 3) write(next_++);
  }

 private:
  static constexpr std::array<std::string_view, 6> kLevelMembers = {
      R"("level":"panic")", R"("level":"fatal")", R"("level":"error")",
      R"("level":"warning")", R"("level":"info")", R"("level":"debug")"};

  void separate() {
    if (!first_) line_->push_back(',');
    first_ = false;
  }
  void write(int which) {
    separate();
    switch (which) {
      case 0: line_->append(kLevelMembers[int(record_.level)]); break;
      case 1:
        line_->append("\"msg\":");
        internal::AppendJsonString(line_, record_.message);
        break;
      default:
        line_->append("\"time\":\"");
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

}  // namespace

JSONFormatter::JSONFormatter(ZoneOffset offset) : timestamp_(std::move(offset)) {}

std::shared_ptr<const PreparedFields> JSONFormatter::Prepare(const Fields& fields) const {
  auto prepared = std::make_shared<JsonPrepared>(id());
  Record record(fields, {}, TimePoint(), Level::Info, "", {});
  forEachMember(record, [&](std::string_view name, const Value& value) {
    std::string& bytes = prepared->bytes;
    std::size_t begin = bytes.size();
    internal::AppendJsonString(&bytes, name);
    bytes.push_back(':');
    if (!prepared->err) prepared->err = internal::AppendJsonValue(&bytes, value);
    prepared->members.push_back({begin, bytes.size(), OwnMembers::countBefore(name)});
  });
  return prepared;
}

Error JSONFormatter::Format(const Record& record, std::string* line) const {
  Error err;
  OwnMembers own(record, timestamp_, line);
  line->push_back('{');
  if (usesPrepared(record)) {
    auto prepared = static_cast<const JsonPrepared*>(record.prepared);
    err = prepared->err;
    for (const JsonPrepared::Member& member : prepared->members) {
      own.before(member.ownBefore);
      line->append(prepared->bytes, member.begin, member.end - member.begin);
    }
  } else {
    forEachMember(record, [&](std::string_view name, const Value& value) {
      own.before(name);
      internal::AppendJsonString(line, name);
      line->push_back(':');
      if (!err) err = internal::AppendJsonValue(line, value);
    });
  }
  own.finish();
  line->append("}\n");

  if (err) return NewError("Failed to marshal fields to JSON, " + err.message());
  return Error();
}

}  // namespace cliframe::structlog
