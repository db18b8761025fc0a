/*
 * Gathers samples into one in-memory ProtoProfile, then names its addresses and encodes it. Adding
 * a sample turns its addresses and any note into location ids, creating a location on first sight
 * and queueing in lookups_ the instruction to name. Finish runs symbolize, which resolves that
 * queue in one call and adds mappings, functions and lines, before the message is compressed.
 * Location, function and mapping ids start at 1 and equal the entry's position plus one, which
 * ties the tables together.
 */
#include "cliframe/prof/internal/encode/profile_builder.hpp"

#include <optional>

#include "cliframe/prof/internal/encode/gzip.hpp"
#include "cliframe/prof/internal/symbolize/source_frames.hpp"
#include "cliframe/prof/symbol.hpp"

namespace cliframe::prof::internal {

ProfileBuilder::ProfileBuilder(std::vector<SampleType> sampleTypes, SampleType periodType, int64_t period) {
  for (const SampleType& t : sampleTypes) profile_.sampleTypes.push_back({strings_.Index(t.type), strings_.Index(t.unit)});
  profile_.periodType = {strings_.Index(periodType.type), strings_.Index(periodType.unit)};
  profile_.period = period;
  profile_.timeNanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void ProfileBuilder::SetDefaultSampleType(std::string_view type) { profile_.defaultSampleType = strings_.Index(type); }

void ProfileBuilder::AddComment(std::string_view text) { profile_.comments.push_back(strings_.Index(text)); }

void ProfileBuilder::SetDuration(std::chrono::nanoseconds duration) { profile_.durationNanos = duration.count(); }

void ProfileBuilder::AddSample(const std::vector<uintptr_t>& stack, bool firstIsExact,
                               const std::vector<int64_t>& values, const std::vector<SampleLabel>& labels) {
  std::vector<uint64_t> locationIds;
  for (size_t i = 0; i < stack.size(); ++i) locationIds.push_back(locationFor(stack[i], i == 0 && firstIsExact));
  addSample(std::move(locationIds), values, labels);
}

void ProfileBuilder::AddSampleEndingInNote(const std::vector<uintptr_t>& stack, bool firstIsExact,
                                           std::string_view note, const std::vector<int64_t>& values,
                                           const std::vector<SampleLabel>& labels) {
  std::vector<uint64_t> locationIds;
  for (size_t i = 0; i < stack.size(); ++i) locationIds.push_back(locationFor(stack[i], i == 0 && firstIsExact));
  // The note goes last because stacks run innermost first and it stands for the callers the walk
  // did not reach.
  locationIds.push_back(noteLocation(note));
  addSample(std::move(locationIds), values, labels);
}

void ProfileBuilder::AddUnwalkedSample(std::string_view note, const std::vector<int64_t>& values,
                                       const std::vector<SampleLabel>& labels) {
  addSample({noteLocation(note)}, values, labels);
}

// Equal notes share one location through notes_. A new location and its lookups_ entry must be
// pushed together, because symbolize pairs the two vectors by index.
uint64_t ProfileBuilder::noteLocation(std::string_view note) {
  auto found = notes_.find(note);
  if (found == notes_.end()) {
    uint64_t id = profile_.locations.size() + 1;
    std::string name(note);
    profile_.locations.push_back({id, 0, 0, {{functionFor(name, name, ""), 0}}});
    lookups_.push_back(0);  // names nothing: the note stays the location's one line
    found = notes_.emplace(name, id).first;
  }
  return found->second;
}

void ProfileBuilder::addSample(std::vector<uint64_t> locationIds, const std::vector<int64_t>& values,
                               const std::vector<SampleLabel>& labels) {
  ProtoSample sample;
  sample.locationIds = std::move(locationIds);
  sample.values = values;
  for (const SampleLabel& l : labels) sample.labels.push_back({strings_.Index(l.key), strings_.Index(l.value), 0});
  profile_.samples.push_back(std::move(sample));
}

// Exactness is part of the key because it changes the instruction looked up: 0x1000 is looked up
// as itself when exact but as 0xfff when it is a return address, so the two need separate
// locations. Address 0 is not lowered, since that would wrap to the highest address.
uint64_t ProfileBuilder::locationFor(uintptr_t address, bool exact) {
  auto [it, added] = locations_.try_emplace({address, exact}, profile_.locations.size() + 1);
  if (added) {
    profile_.locations.push_back({it->second, 0, address, {}});
    // A return address points past its call, maybe past the calling
    // function: the call is the byte before it.
    lookups_.push_back(exact || address == 0 ? address : address - 1);
  }
  return it->second;
}

// The key holds all three strings, so functions of the same name in two files stay apart. The new
// id is computed before the insertion: with four functions known, the fifth gets 5.
uint64_t ProfileBuilder::functionFor(const std::string& name, const std::string& systemName, const std::string& file) {
  auto [it, added] = functions_.try_emplace({name, systemName, file}, functions_.size() + 1);
  if (added) {
    profile_.functions.push_back(
        {it->second, strings_.Index(name), strings_.Index(systemName), strings_.Index(file)});
  }
  return it->second;
}

// Appends to the mappings and to the lines of existing locations, so a second run would duplicate
// them.
void ProfileBuilder::symbolize() {
  std::optional<Symbolization> symbols = SymbolizeAddresses(lookups_);
  if (!symbols) {
    AddComment(LoadSymbolizer().message());
    return;
  }
  for (size_t i = 0; i < symbols->modules.size(); ++i) {
    const ModuleFacts& m = symbols->modules[i];
    // A module's lowest address maps the start of its file. Every location
    // in it is named here, so viewers do not look its functions up again.
    profile_.mappings.push_back({i + 1, m.start, m.limit, 0, strings_.Index(m.file), strings_.Index(m.buildId),
                                 /*hasFunctions=*/true, /*hasFilenames=*/true, /*hasLineNumbers=*/true,
                                 /*hasInlineFrames=*/true});
  }
  for (size_t i = 0; i < profile_.locations.size(); ++i) {
    const AddressFrames& at = symbols->addresses[i];
    ProtoLocation& location = profile_.locations[i];
    // A negative module leaves the location without a mapping, as id 0; module 0 becomes 1,
    // matching the i + 1 given to the mappings above.
    location.mappingId = at.module < 0 ? 0 : uint64_t(at.module) + 1;
    for (const SourceFrame& f : at.frames) {
      // An address with several frames gets several lines in one location, kept in the order the
      // lookup gave them.
      location.lines.push_back({functionFor(f.function, f.systemName, f.file), f.line});
    }
  }
}

std::string ProfileBuilder::Finish() {
  symbolize();
  GzipStream gzip;
  EncodeProfile(profile_, [&](std::string_view piece) { gzip.Write(piece); });
  // Missing zlib still yields a value here, the plain message. Only a failure midway yields none;
  // profile_ is still whole then, so it is encoded again from the start.
  if (std::optional<std::string> out = gzip.Finish()) return std::move(*out);
  std::string plain;
  EncodeProfile(profile_, [&](std::string_view piece) { plain.append(piece); });
  return plain;
}

}  // namespace cliframe::prof::internal
