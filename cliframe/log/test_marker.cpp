// The unit-test marker. This file is the whole of the OBJECT library
// cliframe_log_test_marker, which every unit-test binary links. An object
// library's objects are linked in whole (never dropped like unused archive
// members), so this initialiser runs in exactly the binaries that link it:
// there the default factory, when built from the environment, starts at
// level "panic" and tests stay quiet unless LOG_LEVEL asks otherwise.
#include "cliframe/log/internal/test_binary.hpp"

namespace {

const bool registered = (cliframe::log::internal::MarkTestBinary(), true);

}  // namespace
