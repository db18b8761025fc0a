#include "cliframe/runtime/process_args.hpp"

#include "cliframe/runtime/mutex.hpp"

namespace cliframe::runtime {
namespace {

struct ArgsSlot {
  runtime::Mutex mutex;
  std::vector<std::string> args CLIFRAME_GUARDED_BY(mutex);
};

// Never destroyed: a request may read it while the process exits.
ArgsSlot& slot() {
  static ArgsSlot* s = new ArgsSlot();
  return *s;
}

}  // namespace

void SetProcessArgs(std::vector<std::string> args) {
  ArgsSlot& s = slot();
  runtime::LockGuard lock(s.mutex);
  s.args = std::move(args);
}

std::vector<std::string> ProcessArgs() {
  ArgsSlot& s = slot();
  runtime::LockGuard lock(s.mutex);
  return s.args;
}

}  // namespace cliframe::runtime
