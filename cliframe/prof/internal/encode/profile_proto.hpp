// Do not depend on directly: the profile.proto message that profile viewers
// (go tool pprof, continuous profilers, speedscope) read, and its encoding.
//
// The structs mirror the schema's messages field for field. Texts are
// indices into the string table, whose first entry is always "". Ids start
// at 1; 0 means none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cliframe::prof::internal {

struct ProtoValueType {
  int64_t type = 0;  // "cpu", "alloc_space", ...
  int64_t unit = 0;  // "nanoseconds", "bytes", "count"
};

struct ProtoLabel {
  int64_t key = 0;
  int64_t str = 0;  // a text label, or
  int64_t num = 0;  // a numeric one
};

struct ProtoSample {
  std::vector<uint64_t> locationIds;  // innermost first
  std::vector<int64_t> values;        // one per sample type
  std::vector<ProtoLabel> labels;
};

struct ProtoMapping {
  uint64_t id = 0;
  uint64_t memoryStart = 0;
  uint64_t memoryLimit = 0;
  uint64_t fileOffset = 0;
  int64_t filename = 0;
  int64_t buildId = 0;
  bool hasFunctions = false;
  bool hasFilenames = false;
  bool hasLineNumbers = false;
  bool hasInlineFrames = false;
};

struct ProtoLine {
  uint64_t functionId = 0;
  int64_t line = 0;
};

struct ProtoLocation {
  uint64_t id = 0;
  uint64_t mappingId = 0;
  uint64_t address = 0;
  std::vector<ProtoLine> lines;  // each inlined into the next; the last is the real function
};

struct ProtoFunction {
  uint64_t id = 0;
  int64_t name = 0;        // demangled
  int64_t systemName = 0;  // as the symbol table has it
  int64_t filename = 0;
};

struct ProtoProfile {
  std::vector<ProtoValueType> sampleTypes;
  std::vector<ProtoSample> samples;
  std::vector<ProtoMapping> mappings;
  std::vector<ProtoLocation> locations;
  std::vector<ProtoFunction> functions;
  std::vector<std::string> strings{""};
  int64_t timeNanos = 0;
  int64_t durationNanos = 0;
  ProtoValueType periodType;
  int64_t period = 0;
  std::vector<int64_t> comments;
  int64_t defaultSampleType = 0;
};

// Hands out string table indices, each distinct text once.
class StringTable {
 public:
  explicit StringTable(std::vector<std::string>* strings) : strings_(strings) {
    for (size_t i = 0; i < strings->size(); ++i) indices_.emplace((*strings)[i], int64_t(i));
  }
  // The index of text, added when it is new.
  int64_t Index(std::string_view text);

 private:
  std::vector<std::string>* strings_;
  std::unordered_map<std::string, int64_t> indices_;
};

// Writes the profile in the protocol buffers wire encoding (not
// compressed) to write, in pieces of a few kilobytes: each top-level field
// is encoded into one small buffer and handed on once it is complete, and
// a nested message is encoded in place, so the whole message is never held
// at once and no message is copied into its parent.
void EncodeProfile(const ProtoProfile& profile, const std::function<void(std::string_view)>& write);

}  // namespace cliframe::prof::internal
