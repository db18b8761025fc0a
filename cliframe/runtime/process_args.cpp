#include "cliframe/runtime/process_args.hpp"

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::runtime {
namespace {

struct processArgs {
  runtime::Mutex mutex;
  std::vector<std::string> args CLIFRAME_GUARDED_BY(mutex);
};

// Never destroyed: a request may read it while the process exits.
processArgs& slot() {
  static processArgs* s = new processArgs();
  return *s;
}

}  // namespace

void SetProcessArgs(std::vector<std::string> args) {
  processArgs& s = slot();
  runtime::LockGuard lock(s.mutex);
  s.args = std::move(args);
}

std::vector<std::string> ProcessArgs() {
  processArgs& s = slot();
  runtime::LockGuard lock(s.mutex);
  return s.args;
}

}  // namespace cliframe::runtime
