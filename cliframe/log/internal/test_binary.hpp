// Do not depend on directly: whether this process is a unit-test binary.
#pragma once

namespace cliframe::log::internal {

// Records that this process is a unit-test binary. Called by the static
// initialiser of the cliframe_log_test_marker object library.
void MarkTestBinary();

// Whether MarkTestBinary ran. Thread-safe.
bool IsTestBinary();

}  // namespace cliframe::log::internal
