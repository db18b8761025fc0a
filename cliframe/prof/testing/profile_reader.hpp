// Test helper: reads a profile.proto message back (gzipped or not) into
// plain values, with each sample's frames named, so that a test can say
// what a profile holds. A reader of its own, written from the schema, so a
// fault of the encoder is not mirrored here; the field numbers are the
// encoder's (profile_fields.hpp), which go tool pprof checks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cliframe/prof/internal/encode/profile_fields.hpp"

namespace cliframe::prof::testing {

// A field the message leaves out reads as empty text or 0, because its string index stays 0 and
// entry 0 of the string table is the empty string.
struct ReadFrame {
  std::string function;
  std::string systemName;
  std::string file;
  int64_t line = 0;
};

// One address can carry several frames when calls were inlined there. mappingId is matched against
// ReadMapping::id and is no index into ReadProfile::mappings; it stays 0 when the location names
// no mapping.
struct ReadLocation {
  uint64_t address = 0;
  uint64_t mappingId = 0;
  std::vector<ReadFrame> frames;  // inlined first, as written
};

struct ReadSample {
  std::vector<ReadLocation> locations;  // innermost first
  std::vector<int64_t> values;
  std::map<std::string, std::string> labels;

  // Whether any frame of any location names a function that contains text.
  bool Calls(std::string_view text) const {
    // Only function is searched, not systemName. An empty text matches any sample that has at
    // least one frame.
    for (const ReadLocation& l : locations) {
      for (const ReadFrame& f : l.frames) {
        if (f.function.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }
};

struct ReadMapping {
  uint64_t id = 0, start = 0, limit = 0, offset = 0;
  std::string file, buildId;
  bool hasFunctions = false;
};

// Position ties the parts together: values[i] of each sample is measured in sampleTypes[i], and
// ReadProfileProto refuses a profile in which the two differ in length.
struct ReadProfile {
  std::vector<std::string> sampleTypes;  // "type/unit"
  std::string periodType;                // "type/unit"
  int64_t period = 0;
  int64_t timeNanos = 0, durationNanos = 0;
  std::string defaultSampleType;
  std::vector<std::string> comments;
  std::vector<ReadSample> samples;
  std::vector<ReadMapping> mappings;

  // The sum of value index over the samples for which pick holds.
  template <class Pick>
  int64_t Total(size_t index, Pick pick) const {
    int64_t total = 0;
    for (const ReadSample& s : samples) {
      // An index past the sample's values adds nothing, so a wrong index yields 0 rather than a
      // read out of bounds.
      if (pick(s) && index < s.values.size()) total += s.values[index];
    }
    return total;
  }
};

namespace detail {

// One field of a message as the wire has it.
struct Field {
  int number;
  int wireType;
  uint64_t varint;
  std::string_view bytes;
};

// Walks the fields of one message by cutting them off the front of a view. Nothing is copied, so
// the buffer must outlive the reader and each Field::bytes it hands out. A nested message is read
// by giving those bytes to another reader.
class WireReader {
 public:
  explicit WireReader(std::string_view data) : data_(data) {}
  // Returns false both at the end of the data and on a malformed field, so a caller must ask ok()
  // after its loop to tell them apart.
  bool Next(Field* f) {
    if (data_.empty()) return false;
    uint64_t key;
    if (!varint(&key)) return fail();
    // The low three bits of the key are the wire type, the rest the field number: key 0x12 is 18,
    // so field 2 (18 >> 3) with wire type 2 (18 & 7), a length followed by that many bytes.
    f->number = int(key >> 3);
    f->wireType = int(key & 7);
    if (f->wireType == 0) return varint(&f->varint) || fail();
    if (f->wireType == 2) {
      uint64_t size;
      // The size comes from the data, so it is checked first: remove_prefix past the end of the
      // view is undefined.
      if (!varint(&size) || size > data_.size()) return fail();
      f->bytes = data_.substr(0, size);
      data_.remove_prefix(size);
      return true;
    }
    return fail();  // the encoder writes no other wire type
  }
  bool ok() const { return ok_; }

  // The varints of a packed field, or of one unpacked entry.
  static std::vector<uint64_t> Varints(const Field& f) {
    // A repeated number may come packed in one field or as one field per entry. Callers append
    // whatever this returns, so both forms give the same list.
    if (f.wireType == 0) return {f.varint};
    std::vector<uint64_t> values;
    WireReader r(f.bytes);
    for (uint64_t v; !r.data_.empty() && r.varint(&v);) values.push_back(v);
    return values;
  }

 private:
  bool varint(uint64_t* v) {
    *v = 0;
    // Seven bits per byte, lowest group first, with the top bit set on all bytes but the last: AC
    // 02 gives 0x2c + (2 << 7) = 44 + 256 = 300. Shifts 0 to 63 allow ten bytes, which a negative
    // int64 needs; a tenth byte that still asks for more fails, as does data that ends early.
    for (int shift = 0; shift < 64 && !data_.empty(); shift += 7) {
      auto byte = uint8_t(data_.front());
      data_.remove_prefix(1);
      *v |= uint64_t(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool fail() {
    ok_ = false;
    return false;
  }

  std::string_view data_;
  bool ok_ = true;
};

inline std::optional<std::string> gunzip(std::string_view data) {
  // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own.
  z_stream s{};
  // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper and check its
  // trailer.
  if (inflateInit2(&s, 15 + 16) != Z_OK) return std::nullopt;
  std::string out;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = uInt(data.size());
  int status = Z_OK;
  // Each round empties up to one chunk into out. Input that stops short ends the loop too: once
  // inflate can make no progress it returns Z_BUF_ERROR, not Z_OK, and the status test below then
  // refuses the result.
  while (status == Z_OK) {
    char chunk[65536];
    s.next_out = reinterpret_cast<Bytef*>(chunk);
    s.avail_out = sizeof chunk;
    status = inflate(&s, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - s.avail_out);
  }
  inflateEnd(&s);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace detail

// The profile in data, or none (with *error saying why) when data is not a
// well-formed profile.proto message or refers to entries it lacks.
inline std::optional<ReadProfile> ReadProfileProto(std::string_view data, std::string* error) {
  using detail::Field;
  using detail::WireReader;
  using namespace internal;  // the field enums
  // Owns the unpacked bytes. data is pointed at it below, so it has to live as long as the readers
  // do.
  std::optional<std::string> plain;
  // The gzip magic cannot open a plain message this reader accepts: 0x1f as a key means wire type
  // 7, which Next refuses.
  if (data.size() >= 2 && uint8_t(data[0]) == 0x1f && uint8_t(data[1]) == 0x8b) {
    plain = detail::gunzip(data);
    if (!plain) {
      *error = "not a whole gzip member";
      return std::nullopt;
    }
    data = *plain;
  }
  // The Raw types hold string indexes and ids as written. They are resolved only after the whole
  // message is read, since a sample may come before the locations, functions and strings it refers
  // to.
  struct RawSample {
    std::vector<uint64_t> locations;
    std::vector<int64_t> values;
    std::vector<std::pair<uint64_t, uint64_t>> labels;
  };
  struct RawLocation {
    uint64_t address = 0, mapping = 0;
    std::vector<std::pair<uint64_t, int64_t>> lines;
  };
  struct RawFunction {
    uint64_t name = 0, systemName = 0, file = 0;
  };
  std::vector<std::string> strings;
  std::vector<std::pair<uint64_t, uint64_t>> sampleTypes;
  std::pair<uint64_t, uint64_t> periodType{0, 0};
  std::vector<RawSample> samples;
  std::map<uint64_t, RawLocation> locations;
  std::map<uint64_t, RawFunction> functions;
  std::vector<std::pair<ReadMapping, std::pair<uint64_t, uint64_t>>> mappings;
  std::vector<uint64_t> comments;
  ReadProfile p;
  uint64_t defaultType = 0;
  // Gathers the failures of the nested readers; top.ok() covers only the outermost layer.
  bool ok = true;
  auto valueType = [&](std::string_view bytes) {
    std::pair<uint64_t, uint64_t> t{0, 0};
    WireReader r(bytes);
    for (Field f; r.Next(&f);) {
      if (ValueTypeField(f.number) == ValueTypeField::kType) t.first = f.varint;
      if (ValueTypeField(f.number) == ValueTypeField::kUnit) t.second = f.varint;
    }
    ok = ok && r.ok();
    return t;
  };
  WireReader top(data);
  for (Field f; top.Next(&f);) {
    switch (ProfileField(f.number)) {
      case ProfileField::kSampleType: sampleTypes.push_back(valueType(f.bytes)); break;
      case ProfileField::kSample: {
        RawSample s;
        WireReader r(f.bytes);
        for (Field g; r.Next(&g);) {
          if (SampleField(g.number) == SampleField::kLocationId) {
            for (uint64_t v : WireReader::Varints(g)) s.locations.push_back(v);
          } else if (SampleField(g.number) == SampleField::kValue) {
            for (uint64_t v : WireReader::Varints(g)) s.values.push_back(int64_t(v));
          } else if (SampleField(g.number) == SampleField::kLabel) {
            std::pair<uint64_t, uint64_t> label{0, 0};
            WireReader l(g.bytes);
            for (Field h; l.Next(&h);) {
              if (LabelField(h.number) == LabelField::kKey) label.first = h.varint;
              if (LabelField(h.number) == LabelField::kStr) label.second = h.varint;
            }
            ok = ok && l.ok();
            s.labels.push_back(label);
          }
        }
        ok = ok && r.ok();
        samples.push_back(std::move(s));
        break;
      }
      case ProfileField::kMapping: {
        ReadMapping m;
        std::pair<uint64_t, uint64_t> names{0, 0};
        WireReader r(f.bytes);
        for (Field g; r.Next(&g);) {
          switch (MappingField(g.number)) {
            case MappingField::kId: m.id = g.varint; break;
            case MappingField::kMemoryStart: m.start = g.varint; break;
            case MappingField::kMemoryLimit: m.limit = g.varint; break;
            case MappingField::kFileOffset: m.offset = g.varint; break;
            case MappingField::kFilename: names.first = g.varint; break;
            case MappingField::kBuildId: names.second = g.varint; break;
            case MappingField::kHasFunctions: m.hasFunctions = g.varint != 0; break;
            default: break;
          }
        }
        ok = ok && r.ok();
        mappings.push_back({m, names});
        break;
      }
      case ProfileField::kLocation: {
        uint64_t id = 0;
        RawLocation l;
        WireReader r(f.bytes);
        for (Field g; r.Next(&g);) {
          if (LocationField(g.number) == LocationField::kId) id = g.varint;
          if (LocationField(g.number) == LocationField::kMappingId) l.mapping = g.varint;
          if (LocationField(g.number) == LocationField::kAddress) l.address = g.varint;
          if (LocationField(g.number) == LocationField::kLine) {
            std::pair<uint64_t, int64_t> line{0, 0};
            WireReader lr(g.bytes);
            for (Field h; lr.Next(&h);) {
              if (LineField(h.number) == LineField::kFunctionId) line.first = h.varint;
              if (LineField(h.number) == LineField::kLine) line.second = int64_t(h.varint);
            }
            ok = ok && lr.ok();
            l.lines.push_back(line);
          }
        }
        // Id 0 is refused because it stands for no entry, which is also what an omitted id field
        // reads as.
        ok = ok && r.ok() && id != 0;
        locations[id] = l;
        break;
      }
      case ProfileField::kFunction: {
        uint64_t id = 0;
        RawFunction fn;
        WireReader r(f.bytes);
        for (Field g; r.Next(&g);) {
          if (FunctionField(g.number) == FunctionField::kId) id = g.varint;
          if (FunctionField(g.number) == FunctionField::kName) fn.name = g.varint;
          if (FunctionField(g.number) == FunctionField::kSystemName) fn.systemName = g.varint;
          if (FunctionField(g.number) == FunctionField::kFilename) fn.file = g.varint;
        }
        ok = ok && r.ok() && id != 0;
        functions[id] = fn;
        break;
      }
      // A string's index is its order of arrival, so empty entries must be kept too.
      case ProfileField::kStringTable: strings.emplace_back(f.bytes); break;
      case ProfileField::kTimeNanos: p.timeNanos = int64_t(f.varint); break;
      case ProfileField::kDurationNanos: p.durationNanos = int64_t(f.varint); break;
      case ProfileField::kPeriodType: periodType = valueType(f.bytes); break;
      case ProfileField::kPeriod: p.period = int64_t(f.varint); break;
      case ProfileField::kComment:
        for (uint64_t v : WireReader::Varints(f)) comments.push_back(v);
        break;
      case ProfileField::kDefaultSampleType: defaultType = f.varint; break;
      default: break;
    }
  }
  if (!top.ok() || !ok) {
    *error = "malformed message";
    return std::nullopt;
  }
  // Index fields that were left out read as 0, so entry 0 has to be the empty string for them to
  // come out as empty text.
  if (strings.empty() || !strings[0].empty()) {
    *error = "the string table does not start with \"\"";
    return std::nullopt;
  }
  bool known = true;
  // A bad index clears known and yields empty text, so resolving runs on to the end and the single
  // test of known afterwards reports it.
  auto text = [&](uint64_t index) -> std::string {
    if (index >= strings.size()) {
      known = false;
      return "";
    }
    return strings[index];
  };
  for (auto [type, unit] : sampleTypes) p.sampleTypes.push_back(text(type) + "/" + text(unit));
  // Without a period type both indexes are 0 and this gives "/", not an empty string.
  p.periodType = text(periodType.first) + "/" + text(periodType.second);
  p.defaultSampleType = text(defaultType);
  for (uint64_t c : comments) p.comments.push_back(text(c));
  for (auto& [m, names] : mappings) {
    m.file = text(names.first);
    m.buildId = text(names.second);
    p.mappings.push_back(m);
  }
  for (const RawSample& s : samples) {
    ReadSample out;
    out.values = s.values;
    // One value per sample type: with two types, a sample of one or three values makes the whole
    // profile fail.
    if (out.values.size() != p.sampleTypes.size()) known = false;
    // When a key is repeated within a sample, its last value wins.
    for (auto [key, value] : s.labels) out.labels[text(key)] = text(value);
    for (uint64_t id : s.locations) {
      auto l = locations.find(id);
      if (l == locations.end()) {
        known = false;
        continue;
      }
      ReadLocation location{l->second.address, l->second.mapping, {}};
      // Frames keep the order of the location's lines, on which the inlined-first order of
      // ReadLocation rests.
      for (auto [functionId, line] : l->second.lines) {
        auto fn = functions.find(functionId);
        if (fn == functions.end()) {
          known = false;
          continue;
        }
        location.frames.push_back(
            {text(fn->second.name), text(fn->second.systemName), text(fn->second.file), line});
      }
      out.locations.push_back(std::move(location));
    }
    p.samples.push_back(std::move(out));
  }
  if (!known) {
    *error = "refers to a string, location or function it lacks, or has a sample of the wrong width";
    return std::nullopt;
  }
  return p;
}

}  // namespace cliframe::prof::testing
