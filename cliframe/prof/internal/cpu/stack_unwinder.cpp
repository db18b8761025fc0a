#include "cliframe/prof/internal/cpu/stack_unwinder.hpp"

#include <dwarf.h>
#include <unistd.h>

#include <cstring>

#include "cliframe/prof/internal/loader_counts.hpp"

namespace cliframe::prof::internal::cpu {

namespace {

// What onFrame returns to end the walk at kMaxFrames: neither libdw's -1
// nor DWARF_CB_ABORT.
constexpr int kTooDeep = 2;

// Debug information only from the module's own file: no separate file is
// looked for, and no server asked.
int noSeparateDebuginfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**) {
  return -1;
}

}  // namespace

StackUnwinder::StackUnwinder(const Libdw* dw) : dw_(dw) {}

StackUnwinder::~StackUnwinder() {
  if (dwfl_ != nullptr) dw_->end(dwfl_);
}

std::unique_ptr<StackUnwinder> StackUnwinder::Open(std::string* error) {
  const Libdw* dw = LoadUnwindLibrary(error);
  if (dw == nullptr) return nullptr;
  std::unique_ptr<StackUnwinder> unwinder(new StackUnwinder(dw));
  if (!unwinder->start(error)) return nullptr;
  return unwinder;
}

bool StackUnwinder::start(std::string* error) {
  callbacks_.find_elf = dw_->procFindElf;
  callbacks_.find_debuginfo = noSeparateDebuginfo;
  dwfl_ = dw_->begin(&callbacks_);
  if (dwfl_ == nullptr) {
    *error = dw_->errorMessage(-1);
    return false;
  }
  report();
  threadCallbacks_.next_thread = nextThread;
  threadCallbacks_.get_thread = getThread;
  threadCallbacks_.memory_read = readMemory;
  threadCallbacks_.set_initial_registers = setInitialRegisters;
  // The machine is found from the modules' files, so they are reported first.
  if (!dw_->attachState(dwfl_, nullptr, getpid(), &threadCallbacks_, this)) {
    *error = dw_->errorMessage(-1);
    return false;
  }
  return true;
}

void StackUnwinder::report() {
  LoaderCounts counts = CurrentLoaderCounts();  // before: an object loaded meanwhile brings another report
  adds_ = counts.adds;
  subs_ = counts.subs;
  dw_->reportBegin(dwfl_);
  // A failed report (no /proc) leaves fewer modules: their samples then end
  // at their first frame, with libdw's reason.
  (void)dw_->procReport(dwfl_, getpid());
  (void)dw_->reportEnd(dwfl_, nullptr, nullptr);
}

void StackUnwinder::RefreshModules() {
  LoaderCounts counts = CurrentLoaderCounts();
  if (counts.adds != adds_ || counts.subs != subs_) report();
}

void StackUnwinder::Unwind(const CapturedSample& sample, UnwoundStack* out) {
  out->frames.clear();
  out->stopped.clear();
  sample_ = &sample;
  out_ = out;
  readPastCopy_ = false;
  int result = dw_->getthreadFrames(dwfl_, sample.tid, onFrame, this);
  if (result == kTooDeep) {
    out->stopped = "deeper frames left out";
  } else if (result != 0 && out->frames.size() < 2) {
    // Not even the caller: the instruction lies in no module with call
    // frame information (code made at run time, say).
    if (out->frames.empty()) out->frames.push_back(uintptr_t(sample.registers[kPcRegister]));
    out->stopped = readPastCopy_ ? "stack copy ended" : std::string("unwinding stopped: ") + dw_->errorMessage(-1);
  } else if (result != 0) {
    // The outermost frames of a thread often have no call frame
    // information saying so (a start routine's caller is nothing): an
    // error after a few frames is most often that end, and libdw says
    // "no matching address range" for it. Anything else is a stop.
    int error = dw_->errorNumber();
    std::string reason = dw_->errorMessage(error);
    if (readPastCopy_) {
      out->stopped = sample.stackBytes == kStackCopyBytes ? "stack copy ended" : "";
    } else if (reason != "No DWARF information found" && reason != "no matching address range") {
      out->stopped = "unwinding stopped: " + reason;
    }
  }
  sample_ = nullptr;
  out_ = nullptr;
}

pid_t StackUnwinder::nextThread(Dwfl*, void*, void**) { return 0; }  // threads are asked for by id only

bool StackUnwinder::getThread(Dwfl*, pid_t, void* self, void** threadArg) {
  *threadArg = self;
  return true;
}

bool StackUnwinder::readMemory(Dwfl*, Dwarf_Addr address, Dwarf_Word* result, void* self) {
  auto* u = static_cast<StackUnwinder*>(self);
  uint64_t sp = u->sample_->registers[kStackPointerRegister];
  if (address < sp || address - sp > u->sample_->stackBytes || u->sample_->stackBytes - (address - sp) < sizeof *result) {
    u->readPastCopy_ = true;
    return false;
  }
  std::memcpy(result, u->sample_->stack + (address - sp), sizeof *result);
  return true;
}

bool StackUnwinder::setInitialRegisters(Dwfl_Thread* thread, void* self) {
  auto* u = static_cast<StackUnwinder*>(self);
  Dwarf_Word registers[kSampleRegisters];
  for (size_t i = 0; i < kSampleRegisters; ++i) registers[i] = u->sample_->registers[i];
  if (!u->dw_->stateRegisters(thread, 0, kSampleRegisters, registers)) return false;
  u->dw_->statePc(thread, registers[kPcRegister]);
  return true;
}

int StackUnwinder::onFrame(Dwfl_Frame* frame, void* self) {
  auto* u = static_cast<StackUnwinder*>(self);
  Dwarf_Addr pc = 0;
  bool activation = false;
  if (!u->dw_->framePc(frame, &pc, &activation)) return DWARF_CB_ABORT;
  if (u->out_->frames.size() == kMaxFrames) return kTooDeep;
  // Past the first, frames are given as return addresses, whose call is the
  // byte before them; an interrupted instruction further out (a signal
  // frame) is exact, so it is given as the address just past it.
  if (!u->out_->frames.empty() && activation) ++pc;
  u->out_->frames.push_back(uintptr_t(pc));
  return DWARF_CB_OK;
}

}  // namespace cliframe::prof::internal::cpu
