#include "cliframe/prof/internal/encode/profile_proto.hpp"

#include "cliframe/prof/internal/encode/profile_fields.hpp"

namespace cliframe::prof::internal {

namespace {

// The wire types the messages use.
constexpr uint64_t kVarint = 0;
constexpr uint64_t kLengthDelimited = 2;

// What the buffer of top-level fields gathers before it is handed on.
constexpr size_t kPieceBytes = 4096;

// Encodes fields into one buffer. A field at its default (0, empty) is left
// out, as readers take a missing field for its default. A nested message is
// written where it stands, behind a one-byte length that grows in place in
// the rare case its body reaches 128 bytes, so its bytes move at most once.
// Once a top-level field is complete and the buffer holds a piece, the
// buffer goes to write.
class ProtoWriter {
 public:
  explicit ProtoWriter(const std::function<void(std::string_view)>& write) : write_(write) {}

  template <class Field>
  void Varint(Field field, uint64_t value) {
    if (value == 0) return;
    key(field, kVarint);
    raw(value);
    fieldDone();
  }
  // Negative values take ten bytes, two's complement, as int64 fields do.
  template <class Field>
  void Int(Field field, int64_t value) {
    Varint(field, uint64_t(value));
  }
  // Written also when empty: a repeated string's empty entry keeps its place.
  template <class Field>
  void Bytes(Field field, std::string_view bytes) {
    key(field, kLengthDelimited);
    raw(bytes.size());
    out_.append(bytes);
    fieldDone();
  }
  // A nested message whose fields body writes; written also when empty.
  template <class Field, class Body>
  void Child(Field field, Body&& body) {
    key(field, kLengthDelimited);
    size_t lengthAt = out_.size();
    out_.push_back('\0');
    ++depth_;
    body();
    --depth_;
    size_t length = out_.size() - lengthAt - 1;
    if (length >= 0x80) out_.insert(lengthAt + 1, varintSize(length) - 1, '\0');
    writeVarint(&out_[lengthAt], length);
    fieldDone();
  }
  template <class Field, class T>
  void Packed(Field field, const std::vector<T>& values) {
    if (values.empty()) return;
    Child(field, [&] {
      for (T v : values) raw(uint64_t(v));
    });
  }
  // Hands on what is left.
  void Flush() {
    if (!out_.empty()) write_(out_);
    out_.clear();
  }

 private:
  template <class Field>
  void key(Field field, uint64_t wireType) {
    raw(uint64_t(field) << 3 | wireType);
  }
  void raw(uint64_t value) {
    char bytes[10];
    out_.append(bytes, writeVarint(bytes, value));
  }
  static size_t varintSize(uint64_t value) {
    size_t size = 1;
    for (; value >= 0x80; value >>= 7) ++size;
    return size;
  }
  static size_t writeVarint(char* to, uint64_t value) {
    size_t size = 0;
    for (; value >= 0x80; value >>= 7) to[size++] = char(value | 0x80);
    to[size++] = char(value);
    return size;
  }
  void fieldDone() {
    if (depth_ == 0 && out_.size() >= kPieceBytes) Flush();
  }

  const std::function<void(std::string_view)>& write_;
  std::string out_;
  int depth_ = 0;  // how many nested messages are open
};

void writeValueType(ProtoWriter& w, ProfileField field, const ProtoValueType& v) {
  w.Child(field, [&] {
    w.Int(ValueTypeField::kType, v.type);
    w.Int(ValueTypeField::kUnit, v.unit);
  });
}

void writeSample(ProtoWriter& w, const ProtoSample& s) {
  w.Child(ProfileField::kSample, [&] {
    w.Packed(SampleField::kLocationId, s.locationIds);
    w.Packed(SampleField::kValue, s.values);
    for (const ProtoLabel& l : s.labels) {
      w.Child(SampleField::kLabel, [&] {
        w.Int(LabelField::kKey, l.key);
        w.Int(LabelField::kStr, l.str);
        w.Int(LabelField::kNum, l.num);
      });
    }
  });
}

void writeMapping(ProtoWriter& w, const ProtoMapping& m) {
  w.Child(ProfileField::kMapping, [&] {
    w.Varint(MappingField::kId, m.id);
    w.Varint(MappingField::kMemoryStart, m.memoryStart);
    w.Varint(MappingField::kMemoryLimit, m.memoryLimit);
    w.Varint(MappingField::kFileOffset, m.fileOffset);
    w.Int(MappingField::kFilename, m.filename);
    w.Int(MappingField::kBuildId, m.buildId);
    w.Varint(MappingField::kHasFunctions, m.hasFunctions);
    w.Varint(MappingField::kHasFilenames, m.hasFilenames);
    w.Varint(MappingField::kHasLineNumbers, m.hasLineNumbers);
    w.Varint(MappingField::kHasInlineFrames, m.hasInlineFrames);
  });
}

void writeLocation(ProtoWriter& w, const ProtoLocation& l) {
  w.Child(ProfileField::kLocation, [&] {
    w.Varint(LocationField::kId, l.id);
    w.Varint(LocationField::kMappingId, l.mappingId);
    w.Varint(LocationField::kAddress, l.address);
    for (const ProtoLine& line : l.lines) {
      w.Child(LocationField::kLine, [&] {
        w.Varint(LineField::kFunctionId, line.functionId);
        w.Int(LineField::kLine, line.line);
      });
    }
  });
}

void writeFunction(ProtoWriter& w, const ProtoFunction& f) {
  w.Child(ProfileField::kFunction, [&] {
    w.Varint(FunctionField::kId, f.id);
    w.Int(FunctionField::kName, f.name);
    w.Int(FunctionField::kSystemName, f.systemName);
    w.Int(FunctionField::kFilename, f.filename);
  });
}

}  // namespace

int64_t StringTable::Index(std::string_view text) {
  auto [it, added] = indices_.try_emplace(std::string(text), int64_t(strings_->size()));
  if (added) strings_->push_back(it->first);
  return it->second;
}

void EncodeProfile(const ProtoProfile& p, const std::function<void(std::string_view)>& write) {
  ProtoWriter w(write);
  for (const ProtoValueType& v : p.sampleTypes) writeValueType(w, ProfileField::kSampleType, v);
  for (const ProtoSample& s : p.samples) writeSample(w, s);
  for (const ProtoMapping& m : p.mappings) writeMapping(w, m);
  for (const ProtoLocation& l : p.locations) writeLocation(w, l);
  for (const ProtoFunction& f : p.functions) writeFunction(w, f);
  for (const std::string& s : p.strings) w.Bytes(ProfileField::kStringTable, s);
  w.Int(ProfileField::kTimeNanos, p.timeNanos);
  w.Int(ProfileField::kDurationNanos, p.durationNanos);
  writeValueType(w, ProfileField::kPeriodType, p.periodType);
  w.Int(ProfileField::kPeriod, p.period);
  w.Packed(ProfileField::kComment, p.comments);
  w.Int(ProfileField::kDefaultSampleType, p.defaultSampleType);
  w.Flush();
}

}  // namespace cliframe::prof::internal
