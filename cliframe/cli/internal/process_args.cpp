#include "cliframe/cli/internal/process_args.hpp"

#include <mutex>

namespace cliframe::cli::internal {
namespace {

struct processArgs {
  std::mutex mutex;  // guards args
  std::vector<std::string> args;
};

// Never destroyed: a request may read it while the process exits.
processArgs& slot() {
  static processArgs* s = new processArgs();
  return *s;
}

}  // namespace

void SetProcessArgs(std::vector<std::string> args) {
  std::lock_guard lock(slot().mutex);
  slot().args = std::move(args);
}

std::vector<std::string> ProcessArgs() {
  std::lock_guard lock(slot().mutex);
  return slot().args;
}

}  // namespace cliframe::cli::internal
