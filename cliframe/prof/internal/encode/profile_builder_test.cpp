/*
 * Checks the profiles that the builder and the CPU recording encoder produce by reading their
 * bytes back and comparing what comes out. The tests take real code addresses from small helpers
 * in this binary, add them as stacks, and pass the finished bytes through mustRead. Since the
 * helpers' names, line numbers and inlining are themselves the expected values, their attributes,
 * barriers and order in the file matter. Two pieces of state outlive a call: callLine, set by
 * running outerForProfile, and the symbolizer's library name, which one test replaces and must put
 * back.
 */
#include "cliframe/prof/internal/encode/profile_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "cliframe/prof/internal/cpu/cpu_profile_proto.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"
#include "cliframe/prof/testing/profile_reader.hpp"

namespace cliframe::prof::internal {
namespace {

using testing::ReadProfile;
using testing::ReadProfileProto;

// A failed read is recorded without ending the test, as a fatal assertion cannot be used in a
// function that returns a value. The caller then gets an empty profile, so it has to assert the
// sizes before it indexes into samples, locations or frames.
ReadProfile mustRead(std::string_view data) {
  std::string error;
  std::optional<ReadProfile> p = ReadProfileProto(data, &error);
  EXPECT_TRUE(p) << error;
  return p ? *p : ReadProfile{};
}

// Yields an address just after the call, inside whichever function made it. Inlined, it would have
// no call of its own and would report its caller's return address instead.
[[gnu::noinline]] uintptr_t returnAddress() {
  auto address = uintptr_t(__builtin_return_address(0));
  asm volatile("" ::: "memory");  // no tail call
  return address;
}

// Zero until outerForProfile has run, so read it only after that call.
int callLine = 0;  // the line in outerForProfile that calls the inlined function

[[gnu::always_inline]] inline uintptr_t inlinedForProfile() {
  uintptr_t address = returnAddress();  // a return address inside the inlined body
  // Keeps work after the call. Without it the call could become a jump once this body is inlined,
  // and the address would then lie in a function further out.
  asm volatile("" ::: "memory");
  return address;
}

// Kept out of line so that it is the real function at the end of the frame list; inlined into the
// test, it would add the test's own frame.
[[gnu::noinline]] uintptr_t outerForProfile() {
  // The call has to stay on the very next line, or the expected line number is off.
  callLine = __LINE__ + 1;
  uintptr_t address = inlinedForProfile();
  asm volatile("" ::: "memory");
  return address;
}

// An address inside this function, not a return address.
[[gnu::noinline]] uintptr_t entryForProfile() { return uintptr_t(&entryForProfile) + 1; }

TEST(ProfileBuilderTest, SamplesCarryTheirTypesValuesAndLabels) {
  ProfileBuilder builder({{"contentions", "count"}, {"delay", "nanoseconds"}}, {"contentions", "count"}, 7);
  builder.SetDefaultSampleType("delay");
  builder.SetDuration(std::chrono::seconds(2));
  uintptr_t caller = returnAddress();
  builder.AddSample({caller}, false, {3, -5}, {{"state", "sleeping"}, {"name", "worker"}});
  // An empty stack still makes a sample, one without locations.
  builder.AddSample({}, false, {1, 0});
  // The value needs 41 bits, so a cut to 32 bits anywhere on the way would show. The repeated
  // address, as in recursion, must remain two entries in the stack.
  builder.AddSample({caller, caller}, false, {int64_t(1) << 40, 9});
  ReadProfile p = mustRead(builder.Finish());
  EXPECT_EQ(p.sampleTypes, (std::vector<std::string>{"contentions/count", "delay/nanoseconds"}));
  EXPECT_EQ(p.periodType, "contentions/count");
  EXPECT_EQ(p.period, 7);
  EXPECT_EQ(p.defaultSampleType, "delay");
  EXPECT_EQ(p.durationNanos, 2000000000);
  EXPECT_GT(p.timeNanos, 0);
  ASSERT_EQ(p.samples.size(), 3u);
  EXPECT_EQ(p.samples[0].values, (std::vector<int64_t>{3, -5}));
  EXPECT_EQ(p.samples[0].labels, (std::map<std::string, std::string>{{"name", "worker"}, {"state", "sleeping"}}));
  EXPECT_TRUE(p.samples[1].locations.empty());
  EXPECT_EQ(p.samples[2].values, (std::vector<int64_t>{int64_t(1) << 40, 9}));
  ASSERT_EQ(p.samples[2].locations.size(), 2u);
  // The address comes back exactly as it was added, not moved back into the call instruction.
  EXPECT_EQ(p.samples[2].locations[0].address, caller);
}

TEST(ProfileBuilderTest, AStackNotWalkedIsOneLocationNamedByItsNote) {
  uintptr_t caller = returnAddress();
  ProfileBuilder builder({{"goroutine", "count"}}, {"goroutine", "count"}, 1);
  builder.AddUnwalkedSample("no stack: blocked", {1}, {{"name", "a"}});
  builder.AddSample({caller}, false, {1});
  builder.AddUnwalkedSample("no stack: blocked", {1}, {{"name", "b"}});
  ReadProfile p = mustRead(builder.Finish());
  ASSERT_EQ(p.samples.size(), 3u);
  // Samples 0 and 2 share one note, with a walked stack between them; they must stay separate
  // samples in the order added, each with its own labels.
  for (size_t i : {0u, 2u}) {
    ASSERT_EQ(p.samples[i].locations.size(), 1u) << i;
    const testing::ReadLocation& note = p.samples[i].locations[0];
    // Mapping ids start at 1, so 0 says that the note belongs to no module.
    EXPECT_EQ(note.mappingId, 0u);
    ASSERT_EQ(note.frames.size(), 1u);
    EXPECT_EQ(note.frames[0].function, "no stack: blocked");
  }
  EXPECT_EQ(p.samples[2].labels.at("name"), "b");
  EXPECT_TRUE(p.samples[1].Calls("AStackNotWalkedIsOneLocationNamedByItsNote")) << "the walked sample is named as ever";
}

TEST(ProfileBuilderTest, LocationsNameTheirFunctionsFileLineAndModule) {
  uintptr_t exact = entryForProfile();
  uintptr_t caller = returnAddress();
  ProfileBuilder builder({{"samples", "count"}}, {"samples", "count"}, 1);
  builder.AddSample({exact, caller}, /*firstIsExact=*/true, {1});
  ReadProfile p = mustRead(builder.Finish());
  ASSERT_EQ(p.samples.size(), 1u);
  const auto& locations = p.samples[0].locations;
  ASSERT_EQ(locations.size(), 2u);
  ASSERT_EQ(locations[0].frames.size(), 1u);
  const testing::ReadFrame& entry = locations[0].frames[0];
  EXPECT_NE(entry.function.find("entryForProfile"), std::string::npos) << entry.function;
  EXPECT_NE(entry.systemName.find("_Z"), std::string::npos) << "the mangled name: " << entry.systemName;
  EXPECT_TRUE(entry.file.ends_with("profile_builder_test.cpp")) << entry.file;
  EXPECT_GT(entry.line, 0);
  EXPECT_TRUE(p.samples[0].Calls("LocationsNameTheirFunctionsFileLineAndModule"));
  // The test binary's own mapping holds both, is marked as named, and has
  // the build ID the linker gave it.
  ASSERT_NE(locations[0].mappingId, 0u);
  EXPECT_EQ(locations[0].mappingId, locations[1].mappingId);
  // Ids count from 1 and the vector from 0, so mapping 1 is at index 0; the next check confirms
  // that the ids follow this order.
  const testing::ReadMapping& m = p.mappings.at(locations[0].mappingId - 1);
  EXPECT_EQ(m.id, locations[0].mappingId);
  // The range is half open: start belongs to the mapping, limit is the first address past it.
  EXPECT_LE(m.start, exact);
  EXPECT_GT(m.limit, exact);
  EXPECT_TRUE(m.hasFunctions);
  // Ties the test to the name of its binary: built into a target whose name ends otherwise, it
  // fails here.
  EXPECT_TRUE(m.file.ends_with("prof_test")) << m.file;
  EXPECT_EQ(m.buildId.size(), 40u) << "a 20-byte GNU build ID in hexadecimal: " << m.buildId;
}

TEST(ProfileBuilderTest, InlinedFramesComeBeforeTheFunctionTheyWereInlinedInto) {
#if defined(__clang__)
  // libdw 0.188 misreads the scopes clang 19 writes; they are left out, and
  // the address keeps its line and its function only.
  GTEST_SKIP() << "inlined frames are read from what GCC writes";
#endif
  // This call also sets callLine, which the checks below compare with.
  uintptr_t address = outerForProfile();
  ProfileBuilder builder({{"samples", "count"}}, {"samples", "count"}, 1);
  builder.AddSample({address}, false, {1});
  ReadProfile p = mustRead(builder.Finish());
  ASSERT_EQ(p.samples.size(), 1u);
  ASSERT_EQ(p.samples[0].locations.size(), 1u);
  const auto& frames = p.samples[0].locations[0].frames;
  ASSERT_EQ(frames.size(), 2u) << (frames.empty() ? "no frame" : frames[0].function + " at line " + std::to_string(frames[0].line));
  EXPECT_NE(frames[0].function.find("prof::internal::(anonymous namespace)::inlinedForProfile"), std::string::npos)
      << "named inside its namespaces: " << frames[0].function;
  EXPECT_NE(frames[1].function.find("outerForProfile"), std::string::npos) << frames[1].function;
  EXPECT_EQ(frames[1].line, callLine) << "the outer frame stands at the call of the inlined function";
  EXPECT_GT(frames[0].line, 0);
  // Holds because inlinedForProfile is defined above outerForProfile; moving it below would break
  // this check.
  EXPECT_LT(frames[0].line, callLine);
}

// A library that does not load, and one that loads but lacks a function
// of libdw's (zlib has none): the comment names what is missing.
TEST(ProfileBuilderTest, WithoutLibdwLocationsKeepTheirAddressesAndTheCommentSaysWhy) {
  struct Case {
    const char* soname;
    const char* named;  // in the comment
  } cases[] = {
      {"libcliframe-no-such-libdw.so", "libcliframe-no-such-libdw.so"},
      {"libz.so.1", "dwfl_begin"},
  };
  for (const Case& c : cases) {
    SetSymbolizerSoname(c.soname);
    uintptr_t caller = returnAddress();
    ProfileBuilder builder({{"samples", "count"}}, {"samples", "count"}, 1);
    builder.AddSample({caller}, false, {1});
    ReadProfile p = mustRead(builder.Finish());
    // Put back before the first ASSERT, which returns from the test when it fails and would leave
    // later tests in this process without function names. Finish has to run before this, while the
    // replaced name is still in force.
    SetSymbolizerSoname(kSymbolizerSoname);
    ASSERT_EQ(p.comments.size(), 1u) << c.soname;
    EXPECT_NE(p.comments[0].find("function names unavailable"), std::string::npos) << p.comments[0];
    EXPECT_NE(p.comments[0].find(c.named), std::string::npos) << p.comments[0];
    EXPECT_TRUE(p.mappings.empty()) << c.soname;
    ASSERT_EQ(p.samples.size(), 1u);
    ASSERT_EQ(p.samples[0].locations.size(), 1u);
    EXPECT_EQ(p.samples[0].locations[0].address, caller);
    EXPECT_TRUE(p.samples[0].locations[0].frames.empty()) << c.soname;
  }
}

// A recording becomes samples of periods and their time, with the thread's
// name and labels, and an early stop as a last frame named by its reason.
TEST(CpuProfileProtoTest, RecordedStacksBecomeLabelledSamples) {
  uintptr_t exact = entryForProfile();
  uintptr_t caller = returnAddress();
  cpu::Recording recording;
  // Seen 3 times at a period of 10,000,000 ns, this stack must read back as the values 3 and
  // 30,000,000. Its empty reason adds no frame, so two addresses give two locations.
  recording.stacks.push_back({{exact, caller}, "", {{"thread", "worker"}, {"phase", "load"}}, 3});
  recording.stacks.push_back({{exact}, "stack copy ended", {{"thread", "main"}}, 1});
  recording.comments.push_back("a note on the sampling");
  ReadProfile p = mustRead(cpu::CpuProfileProto(recording, 10'000'000, std::chrono::seconds(3)));
  EXPECT_EQ(p.sampleTypes, (std::vector<std::string>{"samples/count", "cpu/nanoseconds"}));
  EXPECT_EQ(p.periodType, "cpu/nanoseconds");
  EXPECT_EQ(p.period, 10'000'000);
  // Three seconds in nanoseconds is more than a signed 32-bit integer holds.
  EXPECT_EQ(p.durationNanos, 3'000'000'000);
  EXPECT_EQ(p.comments, (std::vector<std::string>{"a note on the sampling"}));
  ASSERT_EQ(p.samples.size(), 2u);
  EXPECT_EQ(p.samples[0].values, (std::vector<int64_t>{3, 30'000'000}));
  EXPECT_EQ(p.samples[0].labels, (std::map<std::string, std::string>{{"thread", "worker"}, {"phase", "load"}}));
  ASSERT_EQ(p.samples[0].locations.size(), 2u);
  EXPECT_TRUE(p.samples[0].Calls("entryForProfile"));
  EXPECT_EQ(p.samples[1].values, (std::vector<int64_t>{1, 10'000'000}));
  // One recorded address plus the reason for stopping, which stands last, at the outer end of the
  // stack, with its text in brackets.
  ASSERT_EQ(p.samples[1].locations.size(), 2u);
  ASSERT_EQ(p.samples[1].locations[1].frames.size(), 1u);
  EXPECT_EQ(p.samples[1].locations[1].frames[0].function, "[stack copy ended]");
}

}  // namespace
}  // namespace cliframe::prof::internal
