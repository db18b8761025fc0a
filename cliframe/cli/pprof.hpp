// Moved to cliframe/pprof/pprof.hpp; this header forwards to it for one release.
#pragma once

#include "cliframe/pprof/pprof.hpp"

namespace cliframe::cli {
using pprof::pprofCmdline;
using pprof::pprofIndex;
using pprof::pprofProfile;
using pprof::pprofSymbol;
using pprof::pprofTrace;
using pprof::registerPprof;
}  // namespace cliframe::cli
