// Moved to cliframe/runtime/guarded.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/runtime/guarded.hpp"

namespace cliframe::prof {
using runtime::FailureReporter;
using runtime::SetFailureReporter;
using runtime::ReportFailure;
using runtime::RunGuarded;
}  // namespace cliframe::prof
