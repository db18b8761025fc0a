// logs: what the logging calls write for an Error, a type of the program's
// own, a Duration field, and an error made by NewErrorf.
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>

#include "cliframe/log/default.hpp"

using namespace cliframe;
using namespace std::chrono_literals;

// A type of the program's own: its fmt::formatter gives it a text, which
// %v and %s write.
struct schemaVersion {
  int major, minor;
};
template <>
struct fmt::formatter<schemaVersion> : fmt::formatter<std::string_view> {
  auto format(const schemaVersion& v, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "v{}.{}", v.major, v.minor);
  }
};

Error migrate(int step, int steps) {
  if (step == 3) return NewErrorf("step %d of %d: %v", step, steps, NewError("table locked"));
  return {};
}

int main() {
  log::Infof("schema %v, %d bytes free", schemaVersion{2, 1}, UINT64_MAX);
  log::With({{"took", Duration(1500ms)}, {"retry", 2s}})->Infof("connected");
  if (Error err = migrate(3, 5)) {
    log::Errorf(err, "migration failed: %v", err);
    std::fprintf(stderr, "%s\n", err.message().c_str());  // an error's text is its message()
  }
}
