// Do not depend on directly: profiles as viewers read them whole: a gzipped
// profile.proto message with its functions, source lines, inlined frames and
// mappings inside, so that no reader needs the binary or a symbol request.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "cliframe/prof/internal/encode/profile_proto.hpp"

namespace cliframe::prof::internal {

// A kind of value and its unit: {"cpu", "nanoseconds"}, {"contentions", "count"}.
struct SampleType {
  std::string_view type;
  std::string_view unit;
};

// A text a sample is marked with: {"state", "sleeping"}.
struct SampleLabel {
  std::string_view key;
  std::string_view value;
};

// Collects samples of stacks of addresses and writes them as one profile.
// Not thread-safe; one per profile written.
class ProfileBuilder {
 public:
  // A profile whose samples carry one value for each of sampleTypes, taken
  // one every period of periodType. The first sample type is the one
  // viewers show unless SetDefaultSampleType names another.
  ProfileBuilder(std::vector<SampleType> sampleTypes, SampleType periodType, int64_t period);

  // Makes the sample type called type the one viewers show first.
  void SetDefaultSampleType(std::string_view type);

  // Adds a line of text for whoever reads the profile.
  void AddComment(std::string_view text);

  // How long the profile recorded.
  void SetDuration(std::chrono::nanoseconds duration);

  // Adds a sample: stack innermost first, return addresses but for the
  // first when firstIsExact (an interrupted instruction); values one per
  // sample type. A stack may be empty.
  void AddSample(const std::vector<uintptr_t>& stack, bool firstIsExact, const std::vector<int64_t>& values,
                 const std::vector<SampleLabel>& labels = {});

  // Adds a sample of stack, as AddSample does, whose walk stopped before
  // its outermost frame: one location named note stands for the frames
  // beyond.
  void AddSampleEndingInNote(const std::vector<uintptr_t>& stack, bool firstIsExact, std::string_view note,
                             const std::vector<int64_t>& values, const std::vector<SampleLabel>& labels = {});

  // Adds a sample of a stack that could not be walked, as one location
  // named note, so that viewers count it where a sample without locations
  // would be dropped.
  void AddUnwalkedSample(std::string_view note, const std::vector<int64_t>& values,
                         const std::vector<SampleLabel>& labels = {});

  // The profile, each location named by the function lookup (in one hold
  // of it), gzipped; uncompressed when zlib cannot be loaded (readers take
  // both). Without libdw the locations carry their addresses only and the
  // profile's comment says why. Call once.
  std::string Finish();

 private:
  uint64_t locationFor(uintptr_t address, bool exact);
  uint64_t noteLocation(std::string_view note);
  void addSample(std::vector<uint64_t> locationIds, const std::vector<int64_t>& values,
                 const std::vector<SampleLabel>& labels);
  uint64_t functionFor(const std::string& name, const std::string& systemName, const std::string& file);
  void symbolize();

  ProtoProfile profile_;
  StringTable strings_{&profile_.strings};
  std::map<std::pair<uintptr_t, bool>, uint64_t> locations_;  // by address and whether it is exact
  std::vector<uintptr_t> lookups_;  // by location id less one: the instruction to name
  std::map<std::tuple<std::string, std::string, std::string>, uint64_t> functions_;
  std::map<std::string, uint64_t, std::less<>> notes_;  // the location of each note of AddUnwalkedSample
};

}  // namespace cliframe::prof::internal
