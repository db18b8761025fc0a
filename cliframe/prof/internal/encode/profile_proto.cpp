#include "cliframe/prof/internal/encode/profile_proto.hpp"

namespace cliframe::prof::internal {

namespace {

// The wire types the messages use.
constexpr uint64_t kVarint = 0;
constexpr uint64_t kLengthDelimited = 2;

// Appends fields to a message. A field at its default (0, empty) is left
// out, as readers take a missing field for its default.
class Message {
 public:
  void Varint(int field, uint64_t value) {
    if (value == 0) return;
    key(field, kVarint);
    raw(value);
  }
  // Negative values take ten bytes, two's complement, as int64 fields do.
  void Int(int field, int64_t value) { Varint(field, uint64_t(value)); }
  // Written also when empty: a repeated string's empty entry keeps its place.
  void Bytes(int field, std::string_view bytes) {
    key(field, kLengthDelimited);
    raw(bytes.size());
    out_.append(bytes);
  }
  void Child(int field, const Message& child) { Bytes(field, child.out_); }
  template <class T>
  void Packed(int field, const std::vector<T>& values) {
    if (values.empty()) return;
    Message packed;
    for (T v : values) packed.raw(uint64_t(v));
    Bytes(field, packed.out_);
  }
  std::string Take() { return std::move(out_); }

 private:
  void key(int field, uint64_t wireType) { raw(uint64_t(field) << 3 | wireType); }
  void raw(uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(char(value | 0x80));
      value >>= 7;
    }
    out_.push_back(char(value));
  }

  std::string out_;
};

Message valueType(const ProtoValueType& v) {
  Message m;
  m.Int(1, v.type);
  m.Int(2, v.unit);
  return m;
}

Message sample(const ProtoSample& s) {
  Message m;
  m.Packed(1, s.locationIds);
  m.Packed(2, s.values);
  for (const ProtoLabel& l : s.labels) {
    Message label;
    label.Int(1, l.key);
    label.Int(2, l.str);
    label.Int(3, l.num);
    m.Child(3, label);
  }
  return m;
}

Message mapping(const ProtoMapping& p) {
  Message m;
  m.Varint(1, p.id);
  m.Varint(2, p.memoryStart);
  m.Varint(3, p.memoryLimit);
  m.Varint(4, p.fileOffset);
  m.Int(5, p.filename);
  m.Int(6, p.buildId);
  m.Varint(7, p.hasFunctions);
  m.Varint(8, p.hasFilenames);
  m.Varint(9, p.hasLineNumbers);
  m.Varint(10, p.hasInlineFrames);
  return m;
}

Message location(const ProtoLocation& l) {
  Message m;
  m.Varint(1, l.id);
  m.Varint(2, l.mappingId);
  m.Varint(3, l.address);
  for (const ProtoLine& line : l.lines) {
    Message child;
    child.Varint(1, line.functionId);
    child.Int(2, line.line);
    m.Child(4, child);
  }
  return m;
}

Message function(const ProtoFunction& f) {
  Message m;
  m.Varint(1, f.id);
  m.Int(2, f.name);
  m.Int(3, f.systemName);
  m.Int(4, f.filename);
  return m;
}

}  // namespace

int64_t StringTable::Index(std::string_view text) {
  auto [it, added] = indices_.try_emplace(std::string(text), int64_t(strings_->size()));
  if (added) strings_->push_back(it->first);
  return it->second;
}

std::string EncodeProfile(const ProtoProfile& p) {
  Message m;
  for (const ProtoValueType& v : p.sampleTypes) m.Child(1, valueType(v));
  for (const ProtoSample& s : p.samples) m.Child(2, sample(s));
  for (const ProtoMapping& mp : p.mappings) m.Child(3, mapping(mp));
  for (const ProtoLocation& l : p.locations) m.Child(4, location(l));
  for (const ProtoFunction& f : p.functions) m.Child(5, function(f));
  for (const std::string& s : p.strings) m.Bytes(6, s);
  m.Int(9, p.timeNanos);
  m.Int(10, p.durationNanos);
  m.Child(11, valueType(p.periodType));
  m.Int(12, p.period);
  m.Packed(13, p.comments);
  m.Int(14, p.defaultSampleType);
  return m.Take();
}

}  // namespace cliframe::prof::internal
