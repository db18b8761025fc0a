/*
 * Checks address lookups against functions whose addresses the tests know: their own, libc's and
 * those of libraries loaded on the way. Lookups are tried singly, in batches, from several
 * threads, across loading and unloading, and with the symbolizer's library missing. The tests
 * share one symbolizer within a process, so the one that changes its library name puts the name
 * back.
 */
#include "cliframe/prof/symbol.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cliframe/prof/internal/symbolize/symbolizer.hpp"
#include "cliframe/prof/internal/symbolize/symbolizer_library.hpp"

namespace cliframe::prof {
namespace {

// Kept out of line so that it has a body and an address of its own. Its linkage is internal, so
// the dynamic symbol table does not list it and an exported-symbols lookup would miss it.
[[gnu::noinline]] int staticMarkerFunction(int x) { return x * 3 + 1; }

// Lies inside the program's image but in no function, so a lookup that merely took the nearest
// symbol would show.
int dataObject[64] = {1};

uintptr_t addressOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uintptr_t functionAddress(int (*fn)(int)) { return reinterpret_cast<uintptr_t>(fn); }

TEST(FunctionForAddressTest, NamesFunctionsAndNothingElse) {
  // An Error tests true on failure. Checking it first tells a library that cannot be loaded from a
  // lookup that went wrong.
  ASSERT_FALSE(LoadSymbolizer()) << LoadSymbolizer().message();
  uintptr_t marker = functionAddress(&staticMarkerFunction);
  uintptr_t libc = reinterpret_cast<uintptr_t>(&::getpid);
  // A null name marks an address that must give no function; entry is then not looked at.
  struct Case {
    const char* what;
    uintptr_t address;
    const char* name;  // null: no function
    uintptr_t entry;
  } cases[] = {
      {"entry of a static function", marker, "cliframe::prof::(anonymous namespace)::staticMarkerFunction(int)", marker},
      {"inside a static function", marker + 2, "cliframe::prof::(anonymous namespace)::staticMarkerFunction(int)", marker},
      {"a function of libc", libc + 1, "getpid", libc},
      {"address 1", 1, nullptr, 0},
      {"the null address", 0, nullptr, 0},
      {"the last address", ~uintptr_t(0), nullptr, 0},
      {"inside a data object", addressOf(&dataObject[10]), nullptr, 0},
      {"on the stack", addressOf(&marker), nullptr, 0},
  };
  for (const Case& c : cases) {
    std::optional<Function> fn = FunctionForAddress(c.address);
    if (c.name == nullptr) {
      EXPECT_FALSE(fn) << c.what << ": found " << fn->name;
      continue;
    }
    // Stops here on a miss, since the next checks dereference fn.
    ASSERT_TRUE(fn) << c.what;
    // Looks for a part of the name, so an alias such as __getpid for the same address passes too.
    EXPECT_NE(fn->name.find(c.name), std::string::npos) << c.what << ": " << fn->name;
    // For marker + 2 this must still be marker: the entry is the function's start, not the address
    // asked about.
    EXPECT_EQ(fn->entry, c.entry) << c.what;
  }
}

[[gnu::noinline]] int otherMarkerFunction(int x) { return x * 5 + 2; }

// A batch names each address as a lookup of its own would, in order, also
// when functions come back among others of the same module and misses.
TEST(FunctionForAddressTest, ABatchNamesEachAddressAsOneLookupWould) {
  ASSERT_FALSE(LoadSymbolizer()) << LoadSymbolizer().message();
  uintptr_t marker = functionAddress(&staticMarkerFunction);
  uintptr_t other = functionAddress(&otherMarkerFunction);
  uintptr_t libc = reinterpret_cast<uintptr_t>(&::getpid);
  // Mixes modules and misses and repeats functions: marker's comes at indexes 0, 3 and 7, so
  // results that were grouped or sorted but not put back in order would fail.
  const std::vector<uintptr_t> addresses = {marker, other + 1, 1, marker + 2, libc + 1, other, 0, marker};
  const std::vector<const char*> names = {"staticMarkerFunction", "otherMarkerFunction", nullptr,
                                          "staticMarkerFunction", "getpid", "otherMarkerFunction",
                                          nullptr, "staticMarkerFunction"};
  std::vector<std::optional<Function>> batch = FunctionsForAddresses(addresses);
  ASSERT_EQ(batch.size(), addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    std::optional<Function> alone = FunctionForAddress(addresses[i]);
    ASSERT_EQ(batch[i].has_value(), names[i] != nullptr) << i;
    ASSERT_EQ(alone.has_value(), names[i] != nullptr) << i;
    // A miss holds no value to compare; both lookups were just checked to agree that it is one.
    if (names[i] == nullptr) continue;
    EXPECT_NE(batch[i]->name.find(names[i]), std::string::npos) << i << ": " << batch[i]->name;
    EXPECT_EQ(batch[i]->name, alone->name) << i;
    EXPECT_EQ(batch[i]->entry, alone->entry) << i;
  }
  EXPECT_TRUE(FunctionsForAddresses({}).empty());
}

TEST(FunctionForAddressTest, ConcurrentLookupsAgree) {
  uintptr_t marker = functionAddress(&staticMarkerFunction) + 1;
  std::vector<std::thread> threads;
  std::vector<int> found(4);
  for (size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread adds only to its own element and the vector is not resized, so the counts need
      // no lock; they are read after the joins.
      for (int i = 0; i < 200; ++i) found[t] += FunctionForAddress(marker).has_value();
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n : found) EXPECT_EQ(n, 200);
}

// A library loaded after the first lookups, misses among them, is found.
TEST(FunctionForAddressTest, FindsALibraryLoadedAfterMisses) {
  ASSERT_FALSE(LoadSymbolizer()) << LoadSymbolizer().message();
  // Fills whatever the symbolizer keeps before the library appears, so that a stale list of
  // modules would make the later lookup fail.
  for (uintptr_t miss = 1; miss < 100; ++miss) ASSERT_FALSE(FunctionForAddress(miss));
  // Nothing of ours loads libprofiler (it stays installed for the baseline
  // benchmarks); ctest gives each test a process of its own, so here it is
  // loaded for the first time.
  void* library = dlopen("libprofiler.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  void* stop = dlsym(library, "ProfilerStop");
  ASSERT_NE(stop, nullptr) << dlerror();
  // One byte past the start, so the function must be found by its range and not by an exact match.
  std::optional<Function> fn = FunctionForAddress(addressOf(stop) + 1);
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn->name, "ProfilerStop");
  EXPECT_EQ(fn->entry, addressOf(stop));
}

// A library unloaded takes its names with it, and loaded again (maybe
// elsewhere) it is named again: the kept tables follow the loader.
TEST(FunctionForAddressTest, FollowsALibraryUnloadedAndLoadedAgain) {
  ASSERT_FALSE(LoadSymbolizer()) << LoadSymbolizer().message();
  // The second round asks dlsym for the address anew, because the library may have been mapped
  // elsewhere.
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* create = dlsym(library, "XML_ParserCreate");
    ASSERT_NE(create, nullptr) << dlerror();
    std::optional<Function> fn = FunctionForAddress(addressOf(create) + 1);
    ASSERT_TRUE(fn) << "round " << round;
    EXPECT_EQ(fn->name, "XML_ParserCreate");
    // Zero means that dlclose succeeded; the next lookup then expects the mapping to be gone.
    ASSERT_EQ(dlclose(library), 0);
    // The old address is used only as a number here, since its memory may no longer be mapped.
    EXPECT_FALSE(FunctionForAddress(addressOf(create) + 1)) << "round " << round << ": unloaded, yet named";
  }
}

// An address of the program that no function holds is named by the
// program's file and the offset from where it is loaded, not after the
// symbol before it.
TEST(FunctionForAddressTest, AnAddressInNoFunctionIsNamedByItsModuleAndOffset) {
  ASSERT_FALSE(LoadSymbolizer()) << LoadSymbolizer().message();
  uintptr_t base = 0;
  // Finds the program's load base, which the expected module offset is measured from.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        *static_cast<uintptr_t*>(data) = info->dlpi_addr;  // the executable comes first
        // A nonzero result ends the iteration, so base keeps the first module's address and is not
        // overwritten by a shared object's.
        return 1;
      },
      &base);
  uintptr_t inData = addressOf(&dataObject[10]);
  uintptr_t marker = functionAddress(&staticMarkerFunction);
  const std::vector<uintptr_t> addresses = {inData, marker, 1};
  std::vector<internal::FrameName> names = internal::NameFrames(addresses);
  // Guards the indexing below.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_FALSE(names[0].function);
  EXPECT_EQ(names[0].module, "prof_test");
  EXPECT_EQ(names[0].moduleOffset, inData - base);
  ASSERT_TRUE(names[1].function);
  EXPECT_NE(names[1].function->name.find("staticMarkerFunction"), std::string::npos);
  // Address 1 lies in no module at all, so both the function and the module stay empty, unlike
  // inData, which still gets its module.
  EXPECT_FALSE(names[2].function);
  EXPECT_EQ(names[2].module, "");
}

TEST(FunctionForAddressTest, MissingLibraryGivesAClearErrorAndNoNames) {
  // From here until the name is restored, lookups must fail to load their library.
  internal::SetSymbolizerSoname("libdw-missing.so.1");
  Error err = LoadSymbolizer();
  std::optional<Function> fn = FunctionForAddress(functionAddress(&staticMarkerFunction));
  const std::vector<uintptr_t> addresses = {functionAddress(&staticMarkerFunction), 1};
  std::vector<std::optional<Function>> batch = FunctionsForAddresses(addresses);
  // Restored before anything is checked: a failed ASSERT returns from the test at once and would
  // leave the missing name set for whatever runs next in this process.
  internal::SetSymbolizerSoname(internal::kSymbolizerSoname);

  ASSERT_TRUE(err);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(err.message().rfind("function names unavailable: libdw-missing.so.1: cannot open shared object file", 0), 0u)
      << err.message();
  EXPECT_TRUE(err.message().ends_with("; install libdw1")) << err.message();
  EXPECT_FALSE(fn);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_FALSE(batch[0] || batch[1]);
  // Shows that the failed load is not remembered once the name has been set back.
  EXPECT_TRUE(FunctionForAddress(functionAddress(&staticMarkerFunction))) << "the real library loads again";
}

}  // namespace
}  // namespace cliframe::prof
