#include "cliframe/log/internal/test_binary.hpp"

#include <atomic>

namespace cliframe::log::internal {

namespace {

// Constant-initialised, so it holds before any static initialiser runs,
// whatever order the initialisers run in.
constinit std::atomic<bool> testBinary{false};

}  // namespace

void MarkTestBinary() { testBinary.store(true); }

bool IsTestBinary() { return testBinary.load(); }

}  // namespace cliframe::log::internal
